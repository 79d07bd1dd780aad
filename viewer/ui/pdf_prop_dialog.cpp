/*
 * Builds the property sheet of a PDF and the pages on its tabs. The sheet gets a list of page
 * descriptions from BuildPdfPropertyPages and makes one widget for each, chosen by its kind. Pages
 * with a combo box fill it first, then look up the selected entry by its text and show what
 * belongs to it. The image and table buttons write temporary files, open a viewer on them and
 * remove them afterwards. The images page reads from the PDF reader again when its button is
 * clicked, so the reader must remain usable while the sheet is open.
 */
#include "viewer/ui/pdf_prop_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "pdf/document/dictionary.h"
#include "pdf/syntax/item.h"
#include "pdf/view/view_document.h"
#include "viewer/qemCSVViewer/table_viewer_dialog.h"
#include "viewer/ui/image_viewer_dialog.h"
#include "viewer/doc/temp_files.h"

namespace {

// Reads the bytes as UTF-8, which is what QString expects of a std::string.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QPlainTextEdit* ReadOnlyText(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setReadOnly(true);
  return edit;
}

// CR LF, LF or CR become CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // Skips the LF of a pair, so that "a\r\nb" does not get two line ends. Two CRs in a row
      // still count as two lines.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

CPagePdfGeneral::CPagePdfGeneral(const std::string& path, const std::string& date, const std::string& size,
                                 const std::string& text, const std::function<std::string(UINT)>& texts,
                                 QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // Pairs the id of each label text with its value; the rows appear in this order above the text.
  const std::pair<UINT, std::string> rows[] = {{1001, path}, {1003, date}, {1004, size}};
  for (const auto& [label, value] : rows) layout->addWidget(new QLabel(Q(texts(label) + "  " + value), this));
  m_text = ReadOnlyText(this);
  m_text->setPlainText(Q(text));
  layout->addWidget(m_text);
}

// Names and scripts belong together by index, so there must be a script for every name.
CPagePdfScript::CPagePdfScript(std::vector<std::string> names, std::vector<std::string> scripts, QWidget* parent)
    : QWidget(parent), m_names(std::move(names)), m_scripts(std::move(scripts)) {
  auto* layout = new QVBoxLayout(this);
  m_combo = new QComboBox(this);
  m_script = ReadOnlyText(this);
  layout->addWidget(m_combo);
  layout->addWidget(m_script);
  for (const std::string& name : m_names) m_combo->addItem(Q(name));
  // Connected after the items are added, because the first item already changes the current index.
  // The first script is then shown by one direct call, and not at all when the list is empty.
  QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int) { OnSelChange(); });
  if (!m_names.empty()) OnSelChange();
}

// Finds the script by the name shown and not by the combo box's index.
void CPagePdfScript::OnSelChange() {
  const std::string shown = m_combo->currentText().toStdString();
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == shown) m_script->setPlainText(Q(m_scripts[i]));
  }
}

CPagePdfAnyText::CPagePdfAnyText(const std::string& caption, const std::string& body, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(caption), this));
  m_body = ReadOnlyText(this);
  m_body->setPlainText(Q(body));
  layout->addWidget(m_body);
}

CPagePdfImages::CPagePdfImages(CPDFViewDoc& reader, std::function<std::string(UINT)> texts, QWidget* parent)
    : QWidget(parent), m_reader(reader), m_texts(std::move(texts)) {
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  // The list serves only for reading.
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  layout->addWidget(m_list);
  // The reader counts images and alternates from 1. Two images, the first with one alternate, give
  // three rows: image 1, its alternate, image 2.
  for (int i = 1; i <= reader.GetImageCount(); ++i) {
    m_list->addItem(Q(reader.GetImageCaption(i)));
    for (int j = 1; j <= reader.GetImageAlternateCount(i); ++j) m_list->addItem(Q(reader.GetAlternateCaption(i, j)));
  }
  m_show = new QPushButton(Q(m_texts(qem::viewer::kTextShowImages)), this);
  m_show->setObjectName("1051");
  QObject::connect(m_show, &QPushButton::clicked, this, [this] { OnShowImages(); });
  layout->addWidget(m_show, 0, Qt::AlignLeft);
}

// Saves the images to temporary bitmaps, shows those that worked in a modal viewer and then
// deletes the files. An image that cannot be saved is left out without a message.
void CPagePdfImages::OnShowImages() {
  struct Stored {
    std::string name;
    std::string file;
  };
  std::vector<Stored> stored;
  {
    // Bound to the enclosing block, so the normal cursor is back before the viewer opens, and also
    // if saving throws.
    struct BusyCursor {
      BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
      ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    } busy;
    // In the order of the list: each image, then its alternates.
    for (int i = 1; i <= m_reader.GetImageCount(); ++i) {
      // Alternate 0 stands for the image itself; numbers from 1 select one of its alternates.
      const auto store = [&](int alternate, const std::string& caption) {
        const std::string file = MakeTempFileName(TempFiles(), "bmp", true);
        if (file.empty()) return;
        const bool saved = alternate ? m_reader.SaveAlternateImage(i, alternate, file) : m_reader.SaveImage(i, file);
        if (saved) stored.push_back({caption, file});
      };
      store(0, m_reader.GetImageCaption(i));
      for (int j = 1; j <= m_reader.GetImageAlternateCount(i); ++j) store(j, m_reader.GetAlternateCaption(i, j));
    }
  }
  // No empty viewer is opened when nothing could be saved.
  if (stored.empty()) return;
  CDlgImageViewer viewer(m_texts, window());
  for (const Stored& image : stored) {
    // The digest is taken from the file just written and passed on with it. A file that gives no
    // digest or no longer exists is not added to the viewer.
    const std::string digest = CDlgImageViewer::FileDigestText(image.file);
    std::error_code error;
    if (!digest.empty() && std::filesystem::exists(image.file, error)) viewer.AddImage(image.file, image.name, digest);
  }
  // An optional hook that gets the viewer after it is filled and before it is shown.
  if (m_beforeViewer) m_beforeViewer(viewer);
  viewer.DoModal();
  // Runs only after DoModal has returned, since the viewer works on these files. The error_code
  // overloads keep a failed removal from throwing. The 4 cut off below is the length of ".bmp".
  for (const Stored& image : stored) {
    std::error_code error;
    std::filesystem::remove(image.file, error);
    // The name as it was reserved, before its extension was replaced.
    if (image.file.size() > 4) std::filesystem::remove(image.file.substr(0, image.file.size() - 4), error);
  }
}

CPagePdfMultiText::CPagePdfMultiText(const qem::viewer::PdfPropertyPage& page, QWidget* parent)
    : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(m_page.caption), this));
  m_combo = new QComboBox(this);
  m_value = ReadOnlyText(this);
  layout->addWidget(m_combo);
  layout->addWidget(m_value);
  m_button = new QPushButton(Q(m_page.buttonText), this);
  m_button->setObjectName("1051");
  m_button->setVisible(m_page.button);
  // Stays disabled until OnSelChange finds an entry with table data; on a page without a button it
  // is hidden as well.
  m_button->setEnabled(false);
  QObject::connect(m_button, &QPushButton::clicked, this, [this] { OnShowTable(); });
  layout->addWidget(m_button, 0, Qt::AlignLeft);
  for (const std::string& name : m_page.names) m_combo->addItem(Q(name));
  // As on the script page, the signal is connected after filling and the first entry is shown by a
  // direct call.
  QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int) { OnSelChange(); });
  if (!m_page.names.empty()) OnSelChange();
}

void CPagePdfMultiText::OnSelChange() {
  const std::string shown = m_combo->currentText().toStdString();
  for (std::size_t i = 0; i < m_page.names.size(); ++i) {
    if (m_page.names[i] == shown) {
      // The list of values may be shorter than the list of names; an entry without a value shows
      // an empty text.
      m_value->setPlainText(i < m_page.values.size() ? Q(m_page.values[i]) : QString());
      // Remembers the entry for OnShowTable, which has no other way to know whose table to open.
      m_shown = static_cast<int>(i);
      // The button is usable only if the page has one and this entry has table data that is not
      // empty.
      m_button->setEnabled(m_page.button && i < m_page.data.size() && !m_page.data[i].empty());
      return;
    }
  }
}

void CPagePdfMultiText::OnShowTable() {
  // Covers the state before any selection as well as an entry beyond the end of the data.
  if (m_shown < 0 || static_cast<std::size_t>(m_shown) >= m_page.data.size()) return;
  const std::string file = MakeTempFileName(TempFiles(), "csv", true);
  if (file.empty()) return;
  {
    // Binary mode keeps the table's line ends as they are. The enclosing block closes the stream,
    // so the data is completely written before the viewer opens the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string& table = m_page.data[static_cast<std::size_t>(m_shown)];
    out.write(table.data(), static_cast<std::streamsize>(table.size()));
  }
  CTableViewerCall call;
  call.SetFileName(file.c_str());
  call.m_beforeRun = m_beforeTable;
  call.Run(window());
  std::error_code error;
  // The file goes as soon as Run returns, so the table viewer has to be finished with it by then.
  std::filesystem::remove(file, error);
}

CPagePdfTabbedText::CPagePdfTabbedText(const qem::viewer::PdfPropertyPage& page, QWidget* parent)
    : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(m_page.caption), this));
  m_combo = new QComboBox(this);
  // Starts without rows, as OnSelChange inserts them for the selected category. The two columns
  // hold name and value.
  m_rows = new QTableWidget(0, 2, this);
  QStringList titles;
  for (const std::string& title : m_page.columns) titles << Q(title);
  m_rows->setHorizontalHeaderLabels(titles);
  m_rows->verticalHeader()->hide();
  m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(m_combo);
  layout->addWidget(m_rows);
  for (const std::string& name : m_page.categories) m_combo->addItem(Q(name));
  QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int) { OnSelChange(); });
  if (!m_page.categories.empty()) OnSelChange();
}

// Shows the entries of one category: the position of the selected category gives a code character,
// and every entry with that code becomes a row.
void CPagePdfTabbedText::OnSelChange() {
  m_rows->setRowCount(0);
  const std::string shown = m_combo->currentText().toStdString();
  for (std::size_t c = 0; c < m_page.categories.size(); ++c) {
    if (m_page.categories[c] != shown) continue;
    // The first category has the code '0', the second '1' and so on. With the codes "0212", the
    // third category shows the entries at index 1 and 3.
    const char code = static_cast<char>('0' + c);
    // Stops at the shorter of codes and names, so neither is read past its end; a missing value
    // becomes an empty cell below.
    for (std::size_t i = 0; i < m_page.codes.size() && i < m_page.names.size(); ++i) {
      if (m_page.codes[i] != code) continue;
      const int row = m_rows->rowCount();
      m_rows->insertRow(row);
      // The table takes ownership of the items, and setRowCount(0) deletes them at the next
      // selection.
      m_rows->setItem(row, 0, new QTableWidgetItem(Q(m_page.names[i])));
      m_rows->setItem(row, 1, new QTableWidgetItem(i < m_page.values.size() ? Q(m_page.values[i]) : QString()));
    }
    break;
  }
  m_rows->resizeColumnsToContents();
}

// Adds one name and one script per usable holder, always as a pair, which keeps the two lists
// aligned for CPagePdfScript.
void CDlgPdfProp::CollectScripts(CPDFViewDoc& reader, std::vector<std::string>& names,
                                 std::vector<std::string>& scripts) {
  std::vector<CPDFvItem*> holders;
  reader.CollectJavaScripts(holders);
  for (CPDFvItem* item : holders) {
    // The type check has to come before the cast to a dictionary in the next step.
    if (!item || item->ItemType() != PDF_ITEM_DICTIONARY) continue;
    const std::string script = WithCrLf(static_cast<CPDFvDictionary*>(item)->GetString("/JS"));
    if (script.empty()) continue;
    // Climbs to the outermost parent, whose object number and generation go into the name, since
    // the dictionary may be nested inside another object.
    CPDFvItem* top = item;
    while (top->GetParent()) top = top->GetParent();
    std::string first;
    // Looks for the first line that is not empty, relying on WithCrLf having made all line ends CR
    // LF. For "\r\nfoo" the first pass finds an empty line and moves to 2, and the second takes
    // "foo". If there are only line ends, the name has no such part.
    for (std::size_t from = 0; from < script.size() && first.empty();) {
      const std::size_t end = script.find("\r\n", from);
      first = script.substr(from, end == std::string::npos ? std::string::npos : end - from);
      from = end == std::string::npos ? script.size() : end + 2;
    }
    // Object 12, generation 0 and a first line "var a = 1;" give "12 0 obj   var a = 1;".
    names.push_back(std::to_string(top->ObjectNumber()) + " " + std::to_string(top->Generation()) + " obj   " + first);
    scripts.push_back(script);
  }
}

// Collects the file facts, then adds the tabs in the order of the page descriptions. The page
// widgets are created with the tab widget as parent, so they are deleted with it.
CDlgPdfProp::CDlgPdfProp(CPDFViewDoc& reader, const std::string& shownPath, const qem::viewer::PdfGeneralFacts& facts,
                         std::function<std::string(UINT)> texts, QWidget* parent)
    : CqemDialog(qem::viewer::kTextSheetCaption, parent) {
  setWindowTitle(Q(texts(qem::viewer::kTextSheetCaption)));
  resize(560, 480);
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);

  // The general page's file facts.
  std::string date = "-", size;
  std::error_code error;
  // Size and date are read from the reader's working path, while the general page displays
  // shownPath. If the size cannot be read it stays empty, and a missing file leaves the date at
  // "-".
  const auto length = std::filesystem::file_size(reader.GetWorkingPath(), error);
  if (!error) size = qem::viewer::FormatFileSize(static_cast<std::int64_t>(length));
  const QFileInfo file(QString::fromStdString(reader.GetWorkingPath()));
  if (file.exists()) date = file.lastModified().toString("dd.MM.yyyy  HH:mm:ss").toStdString();

  for (const qem::viewer::PdfPropertyPage& page : qem::viewer::BuildPdfPropertyPages(reader, texts)) {
    const QString tab = Q(texts(page.tabCaption));
    switch (page.kind) {
      case qem::viewer::PdfPageKind::General:
        m_tabs->addTab(new CPagePdfGeneral(shownPath, date, size,
                                           qem::viewer::BuildPdfGeneralText(reader, facts, texts),
                                           texts, m_tabs),
                       tab);
        break;
      // The scripts are collected from the reader here and do not come from the page description.
      case qem::viewer::PdfPageKind::Script: {
        std::vector<std::string> names, scripts;
        CollectScripts(reader, names, scripts);
        m_tabs->addTab(new CPagePdfScript(std::move(names), std::move(scripts), m_tabs), tab);
        break;
      }
      case qem::viewer::PdfPageKind::AnyText:
        m_tabs->addTab(new CPagePdfAnyText(page.caption, page.body, m_tabs), tab);
        break;
      case qem::viewer::PdfPageKind::Images:
        // Gets the reader itself, not finished text, because the images are saved only when the
        // button is clicked.
        m_tabs->addTab(new CPagePdfImages(reader, texts, m_tabs), tab);
        break;
      case qem::viewer::PdfPageKind::MultiText:
        m_tabs->addTab(new CPagePdfMultiText(page, m_tabs), tab);
        break;
      case qem::viewer::PdfPageKind::TabbedText:
        m_tabs->addTab(new CPagePdfTabbedText(page, m_tabs), tab);
        break;
    }
  }
}
