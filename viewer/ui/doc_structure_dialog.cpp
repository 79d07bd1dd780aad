// CDlgDocStructure: the entries, the filter and the shown value.
#include "viewer/ui/doc_structure_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <set>
#include <vector>

#include "platform/os/text.h"
#include "viewer/tiff/text_content.h"
#include "viewer/tiff/tiff_file.h"
#include "viewer/tiff/tiff_texts.h"
#include "viewer/ui/viewer_ids.h"

namespace {

constexpr UINT kCodePageOem = 850;
constexpr UINT kCodePageAnsi = 1252;
constexpr int kDirectoryRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

std::string Replace(std::string text, const char* mark, const std::string& value) {
  if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Windows-1252 bytes as UTF-8 for the widgets; a byte the code page lacks shows as ".".
QString Shown(const std::string& bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto decoded = platform::FromCodePage(std::string_view(&c, 1), kCodePageAnsi);
    utf8 += decoded ? *decoded : std::string(".");
  }
  return QString::fromStdString(utf8);
}

const CTIFFifd* Directory(const CTIFFfile& tiff, int number) {
  const CTIFFifd* ifd = &tiff.GetFirstDirectory();
  for (int i = 1; ifd && i < number; ++i) ifd = ifd->GetNext();
  return ifd;
}

}  // namespace

std::string CDlgDocStructure::Convert(const std::string& bytes, Conversion conversion) {
  if (conversion == Conversion::kNone) return bytes;
  const UINT from = conversion == Conversion::kOemToAnsi ? kCodePageOem : kCodePageAnsi;
  const UINT to = conversion == Conversion::kOemToAnsi ? kCodePageAnsi : kCodePageOem;
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
      continue;
    }
    const auto text = platform::FromCodePage(std::string_view(&c, 1), from);
    const auto converted = text ? platform::ToCodePage(*text, to) : std::nullopt;
    out += converted && converted->size() == 1 ? *converted : std::string("?");
  }
  return out;
}

std::string CDlgDocStructure::Dump(const std::string& bytes, bool decimal, Conversion conversion) {
  std::string out;
  char number[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(number, sizeof number, decimal ? "  %03u" : "  %02X", static_cast<unsigned char>(bytes[i]));
    out += number;
    if (i % 8 == 7) out += "\r\n";
  }
  if (!bytes.empty()) out += "\r\n\r\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      // CR, LF, CR LF and LF CR are one line end each.
      const unsigned char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == other) ++i;
      out += "\r\n";
      continue;
    }
    out += Convert(std::string(1, c >= 0x20 ? static_cast<char>(c) : '.'), conversion);
  }
  return out;
}

std::string CDlgDocStructure::DecodeUtf8(const std::string& text) {
  std::string out;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07;
    } else {
      ++i;  // a stray continuation byte or no lead byte at all
      continue;
    }
    bool whole = i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (byte(i + k) & 0xC0) == 0x80;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    if (!whole) continue;
    const unsigned value = static_cast<unsigned>(cp) & 0xFFFF;
    if (length == 2 && value < 0x100) {
      out += static_cast<char>(value);
    } else if (length == 3 && (value >> 8) == 0) {
      out += static_cast<char>(value);
    } else {
      out += static_cast<char>(value >> 8);
      out += static_cast<char>(value & 0xFF);
    }
  }
  return out;
}

CDlgDocStructure::CDlgDocStructure(const CTIFFfile* tiff, const CTextContent* text, int currentPage,
                                   std::function<std::string(UINT)> loadText, QWidget* parent)
    : CqemDialog(kTemplate, parent),
      m_tiff(tiff),
      m_text(tiff ? nullptr : text),
      m_nCurrentPage(currentPage),
      m_loadText(std::move(loadText)) {
  using namespace qem::viewer;
  setWindowTitle(QString::fromStdString(Text(kTemplate)));
  const auto named = [](QWidget* widget, const char* id) {
    widget->setObjectName(QString::fromLatin1(id));
    return widget;
  };
  auto* layout = new QVBoxLayout(this);
  m_info = static_cast<QLabel*>(named(new QLabel(this), "1006"));
  m_info->setWordWrap(true);
  layout->addWidget(m_info);
  auto* filters = new QHBoxLayout;
  m_filterLabel = static_cast<QLabel*>(named(new QLabel(QString::fromStdString(Text(kTextTagsLabel)), this), "1009"));
  m_all = static_cast<QRadioButton*>(named(new QRadioButton(QString::fromStdString(Text(kTextTagsAll)), this), "1004"));
  m_textTags = static_cast<QRadioButton*>(named(new QRadioButton(QString::fromStdString(Text(kTextTagsText)), this), "1005"));
  m_unknown = static_cast<QRadioButton*>(named(new QRadioButton(QString::fromStdString(Text(kTextTagsUnknown)), this), "1008"));
  for (QWidget* w : std::initializer_list<QWidget*>{m_filterLabel, m_all, m_textTags, m_unknown}) filters->addWidget(w);
  layout->addLayout(filters);
  auto* checks = new QGridLayout;
  m_directories = static_cast<QCheckBox*>(named(new QCheckBox(QString::fromStdString(Text(kTextAllDirectories)), this), "1011"));
  m_once = static_cast<QCheckBox*>(named(new QCheckBox(QString::fromStdString(Text(kTextEachTagOnce)), this), "1012"));
  m_oemToAnsi = static_cast<QCheckBox*>(named(new QCheckBox(QString::fromStdString(Text(kTextOemToAnsi)), this), "1016"));
  m_ansiToOem = static_cast<QCheckBox*>(named(new QCheckBox(QString::fromStdString(Text(kTextAnsiToOem)), this), "1017"));
  m_decimal = static_cast<QCheckBox*>(named(new QCheckBox(QString::fromStdString(Text(kTextDecimal)), this), "1018"));
  m_utf8 = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("UTF-8"), this), "1019"));
  checks->addWidget(m_directories, 0, 0);
  checks->addWidget(m_once, 0, 1);
  checks->addWidget(m_decimal, 0, 2);
  checks->addWidget(m_oemToAnsi, 1, 0);
  checks->addWidget(m_ansiToOem, 1, 1);
  checks->addWidget(m_utf8, 1, 2);
  layout->addLayout(checks);
  m_list = static_cast<QListWidget*>(named(new QListWidget(this), "1007"));
  layout->addWidget(m_list);
  auto* labels = new QHBoxLayout;
  m_label = static_cast<QLabel*>(named(new QLabel(this), "1013"));
  m_second = static_cast<QLabel*>(named(new QLabel(this), "1014"));
  labels->addWidget(m_label);
  labels->addWidget(m_second);
  layout->addLayout(labels);
  m_value = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "1015"));
  m_value->setReadOnly(true);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(16);
  m_value->setFont(font);
  layout->addWidget(m_value);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);

  if (m_tiff) {
    const CTIFFifd* ifd = &m_tiff->GetFirstDirectory();
    m_bNumbered = ifd && ifd->GetNext() != nullptr;
    m_info->setText(QString::fromStdString(Text(kTextTiffInfo)));
  } else {
    m_info->setText(QString::fromStdString(Text(kTextTextInfo)));
    for (QWidget* w : std::initializer_list<QWidget*>{m_directories, m_decimal, m_once, m_all, m_textTags, m_unknown,
                                                      m_filterLabel})
      w->hide();
  }
  m_unknown->setChecked(true);
  FillList();
  if (m_text && m_list->count() == 0) m_info->setText(QString::fromStdString(Text(kTextNoSpecials)));

  for (QRadioButton* radio : {m_all, m_textTags, m_unknown})
    QObject::connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      if (on) FillList();
    });
  QObject::connect(m_directories, &QCheckBox::toggled, this, [this] { FillList(); });
  QObject::connect(m_once, &QCheckBox::toggled, this, [this] { FillList(); });
  QObject::connect(m_oemToAnsi, &QCheckBox::toggled, this, [this](bool on) {
    if (on) m_ansiToOem->setChecked(false);
    UpdateControls();
    ShowSelected();
  });
  QObject::connect(m_ansiToOem, &QCheckBox::toggled, this, [this](bool on) {
    if (on) m_oemToAnsi->setChecked(false);
    UpdateControls();
    ShowSelected();
  });
  QObject::connect(m_decimal, &QCheckBox::toggled, this, [this] { ShowSelected(); });
  QObject::connect(m_utf8, &QCheckBox::toggled, this, [this] { ShowSelected(); });
  QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
}

CDlgDocStructure::Conversion CDlgDocStructure::CurrentConversion() const {
  if (m_ansiToOem->isChecked()) return Conversion::kAnsiToOem;
  if (m_oemToAnsi->isChecked()) return Conversion::kOemToAnsi;
  return Conversion::kNone;
}

std::string CDlgDocStructure::TagItemText(int directory, WORD tag) const {
  const std::string label = TIFFTagName(tag, m_loadText);
  if (!m_bNumbered) return label;
  return Replace(Replace(Text(kTextDirectoryItem), "%1", std::to_string(directory)), "%2", label);
}

void CDlgDocStructure::FillList() {
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  if (m_tiff) {
    const bool all = m_directories->isChecked();
    const bool once = m_once->isChecked();
    std::set<WORD> listed;
    int number = 0;
    for (const CTIFFifd* ifd = &m_tiff->GetFirstDirectory(); ifd; ifd = ifd->GetNext()) {
      ++number;
      if (!all && number != m_nCurrentPage) continue;
      for (std::size_t e = 0; e < ifd->GetEntryCount(); ++e) {
        const WORD tag = ifd->GetEntry(e)->GetTag();
        bool accepted = false;
        if (m_all->isChecked() && !(once && all && m_bNumbered)) {
          accepted = true;
        } else if (once && listed.count(tag) > 0) {
          accepted = false;
        } else if (m_all->isChecked()) {
          accepted = true;
        } else if (m_textTags->isChecked()) {
          accepted = ifd->GetEntry(e)->GetType() == CTIFFtag::kAscii;
        } else {
          accepted = TIFFIsUnknownTag(tag);
        }
        if (!accepted) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(TagItemText(number, tag)), m_list);
        item->setData(kDirectoryRole, number);
        item->setData(kTagRole, static_cast<int>(tag));
        if (all) listed.insert(tag);
      }
    }
    if (m_tiff->GetGapCount() > 0) {
      if (m_list->count() > 0) m_list->addItem(QString(kSeparatorLength, QLatin1Char('-')));
      for (int g = 0; g < m_tiff->GetGapCount(); ++g) {
        const std::int64_t start = m_tiff->GetGapStart(g);
        const std::string text = Replace(Replace(Text(kTextAreaItem), "%1", Hex(static_cast<std::uint64_t>(start))), "%2",
                                         Hex(static_cast<std::uint64_t>(start + m_tiff->GetGapLength(g))));
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_list);
        item->setData(kDirectoryRole, -1 - g);
      }
    }
  } else if (m_text) {
    const auto& specials = m_text->SpecialChars();
    for (std::size_t i = 0; i < specials.size(); ++i) {
      const std::string character(1, static_cast<char>(specials[i].character));
      std::string text = Replace(Text(kTextSpecialItem), "%1", character);
      text = Replace(text, "%2", Convert(character, Conversion::kOemToAnsi));
      text = Replace(text, "%3", std::to_string(specials[i].occurrences));
      auto* item = new QListWidgetItem(Shown(text), m_list);
      item->setData(kDirectoryRole, static_cast<int>(i) + 1);
    }
  }
  m_label->clear();
  m_second->clear();
  m_value->clear();
  UpdateControls();
}

void CDlgDocStructure::UpdateControls() {
  if (m_tiff) {
    m_directories->setEnabled(m_bNumbered);
    m_once->setEnabled(m_bNumbered && m_directories->isChecked());
  }
  m_oemToAnsi->setEnabled(!m_ansiToOem->isChecked());
  m_ansiToOem->setEnabled(!m_oemToAnsi->isChecked());
}

void CDlgDocStructure::ShowSelected() {
  QListWidgetItem* item = m_list->currentItem();
  m_label->clear();
  m_second->clear();
  m_value->clear();
  if (!item) return;
  const QVariant key = item->data(kDirectoryRole);
  if (m_tiff) {
    if (!key.isValid()) {  // the separator
      if (m_tiff->GetGapCount() > 0) m_label->setText(QString::fromStdString(Text(kTextAreaLabel)));
      return;
    }
    const int directory = key.toInt();
    if (directory < 0) {
      const int gap = -1 - directory;
      std::vector<BYTE> bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, m_tiff->GetGapLength(gap))));
      const std::size_t count = bytes.empty() ? 0 : m_tiff->CopyGapData(gap, bytes.data());
      m_label->setText(QString::fromStdString(Text(kTextAreaLabel)));
      m_value->setPlainText(
          Shown(Dump(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)), m_decimal->isChecked(),
                     CurrentConversion())));
      return;
    }
    const CTIFFifd* ifd = Directory(*m_tiff, directory);
    const auto tag = static_cast<WORD>(item->data(kTagRole).toInt());
    const CTIFFtag* entry = ifd ? ifd->FindEntry(tag) : nullptr;
    m_label->setText(QString::fromStdString(TIFFTagName(tag, m_loadText)));
    // Beside the name its field type and count: what the value text was read as.
    m_second->setText(entry ? QString::fromStdString(TIFFTypeName(*entry, m_loadText)) : QString());
    std::string value;
    TIFFValueText(value, entry, tag, m_loadText);
    m_value->setPlainText(QString::fromStdString(value));
    return;
  }
  if (!m_text || !key.isValid()) return;
  const int index = key.toInt();
  const auto& specials = m_text->SpecialChars();
  if (index < 1 || index > static_cast<int>(specials.size())) return;
  std::string places = specials[static_cast<std::size_t>(index - 1)].positions;
  if (m_utf8->isChecked()) places = DecodeUtf8(places);
  m_value->setPlainText(Shown(Convert(places, CurrentConversion())));
}
