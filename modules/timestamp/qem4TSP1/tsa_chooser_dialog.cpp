// CqemTsaChooserDialog: texts, the list, the width rule and the buttons.
#include "modules/timestamp/qem4TSP1/tsa_chooser_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "modules/timestamp/qem4TSP1/tsa_chooser.h"
#include "platform/ui/qt/message_pump.h"

namespace {

// Builds and runs the Qt dialog in which the user picks a time-stamp authority. The widgets hold
// no choice of their own: each change in the combo box passes its text to the chooser, which looks
// up the entry and supplies the URL to show. The select button only has the chooser store the
// default and closes the dialog, so the caller reads the result from the chooser. The entries must
// be loaded before the dialog is built, as the list is filled just once.
QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

constexpr unsigned kTitle = CqemTsaChooser::kTextTitle;
constexpr unsigned kIssuer = CqemTsaChooser::kTextIssuer;
constexpr unsigned kSelect = CqemTsaChooser::kTextSelect;
constexpr unsigned kCancel = CqemTsaChooser::kTextCancel;

}  // namespace

CqemTsaChooserDialog::CqemTsaChooserDialog(CqemTsaChooser& chooser, CqemLanguageDlls* languages,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_chooser(chooser) {
  setObjectName("1025");
  // Each text in the chosen language, else its German built in.
  const auto text = [languages](unsigned number, const char* builtIn) {
    CqemString found;
    // No language object, a failed lookup and an empty text all lead to the built-in German.
    if (!languages || !CqemSucceeded(languages->FindText(number, found)) || found.IsEmpty())
      return QString::fromUtf8(builtIn);
    return QString::fromUtf8(found.GetText(), static_cast<int>(found.GetLength()));
  };
  const QString title = text(kTitle, "Zeitstempel");
  setWindowTitle(title);
  auto* issuerBox = new QGroupBox(title + " - " + text(kIssuer, "Zeitstempeldienst"), this);
  issuerBox->setObjectName("1006");
  m_authority = new QComboBox(issuerBox);
  m_authority->setObjectName("1004");
  auto* issuerLayout = new QVBoxLayout(issuerBox);
  issuerLayout->addWidget(m_authority);
  auto* urlBox = new QGroupBox(title + " - URL", this);
  urlBox->setObjectName("1007");
  m_url = new QLabel(urlBox);
  m_url->setObjectName("1005");
  m_url->setAlignment(Qt::AlignCenter);
  auto* urlLayout = new QVBoxLayout(urlBox);
  urlLayout->addWidget(m_url);
  m_default = new QCheckBox(Q(chooser.DefaultBoxText()), this);
  m_default->setObjectName("1008");
  auto* select = new QPushButton(text(kSelect, "Ausw\u00e4hlen"), this);
  select->setObjectName("IDOK");
  select->setDefault(true);
  auto* cancel = new QPushButton(text(kCancel, "Abbrechen"), this);
  cancel->setObjectName("IDCANCEL");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(select);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(issuerBox);
  layout->addWidget(urlBox);
  layout->addWidget(m_default);
  layout->addLayout(buttons);

  int widest = 0;
  // Measured in the dialog's own font, on the URLs and not on the names in the list, because the
  // URL label must show its text on one line.
  const QFontMetrics metrics(font());
  for (const CqemTsaEntry& entry : chooser.Entries()) {
    m_authority->addItem(Q(entry.Shown()));
    widest = std::max(widest, metrics.horizontalAdvance(Q(entry.url)));
  }
  // The layout has to settle first: width() is the input to the width rule, and before this call
  // it would not reflect the widgets added above.
  adjustSize();
  resize(CqemTsaChooser::WindowWidth(width(), widest, !chooser.Entries().empty()), height());

  // Connected after the list is filled, so adding the items does not run the handler.
  connect(m_authority, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeAuthority(); });
  connect(select, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  if (m_authority->count() > 0) m_authority->setCurrentIndex(0);
  // The first item added is already current, so setCurrentIndex(0) signals no change. This direct
  // call makes the first entry the choice, even if the user never touches the list.
  OnSelchangeAuthority();
}

void CqemTsaChooserDialog::OnSelchangeAuthority() {
  // An empty combo box has index -1; the choice and the label then stay as they are.
  if (m_authority->currentIndex() < 0) return;
  if (m_chooser.Select(m_authority->currentText().toStdString()))
    m_url->setText(Q(m_chooser.Choice().url));
}

void CqemTsaChooserDialog::OnOK() {
  // The choice was set by the selection handler; only the tick is still to be acted on, and it is
  // read while the dialog is open.
  m_chooser.Confirm(m_default->isChecked());
  accept();
}

bool CqemRunTsaChooserDialog(CqemTsaChooser& chooser, CqemLanguageDlls* languages) {
  // Without a QApplication no widget may be created. RunChooserJob reports this false as a
  // cancelled job.
  if (!QApplication::instance()) return false;
  bool selected = false;
  const bool ran = platform::ui::RunOnGuiThread([&] {
    // Built inside the call because Qt widgets must live on the GUI thread. The lambda writes to a
    // local by reference, so it must have finished before RunOnGuiThread returns.
    CqemTsaChooserDialog dialog(chooser, languages, nullptr);
    selected = dialog.exec() == QDialog::Accepted;
  });
  return ran && selected;
}
