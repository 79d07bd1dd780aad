// The PIN dialog and its masked edit.
#include "kernel/dialogs/pin_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/branding.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

constexpr DWORD kOptionPinPad = 0x22;          // use the reader's secure PIN entry automatically
constexpr DWORD kOptionPinPadSelected = 0x23;  // the same for PIN entries with selection bit 0

// Overwrites the size() bytes in place before clear(), since clear() only resets the length and
// leaves the old characters in the buffer. The volatile pointer keeps the compiler from dropping
// writes to memory that nothing reads afterwards.
void Wipe(std::string& text) noexcept {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

// ---------------------------------------------------------------- CqemPinEdit

CqemPinEdit::CqemPinEdit(CqemPinDialog* owner, QWidget* parent)
    : CqemEdit("234", parent), m_pOwner(owner) {
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setDragEnabled(false);
  // Dialog scripts may answer it: they check the stars it shows and log no PIN.
  setProperty(platform::ui::kMaskedEntryProperty, QStringLiteral("*"));
  // A text put here by other code (QLineEdit::clear, setText) is no typing: the secret goes
  // with it, so the shown stars and the secret never disagree.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    // ShowMask sets just this shown text, so its own textChanged compares equal and stops here.
    // With "***" shown, an outside clear() delivers "", differs, and wipes the secret; the setText
    // that follows from Clear compares equal, which ends the recursion.
    if (text != QString::fromStdString(m_entry.GetShownText())) Clear();
  });
}

void CqemPinEdit::Clear() {
  m_entry.Clear();
  ShowMask();
}

// Copies text and caret from m_entry, the one place where typing is kept. OnPinChanged is called
// directly and not through textChanged, because Qt emits no signal when the text stays the same,
// and the OK button must be judged after each change.
void CqemPinEdit::ShowMask() {
  QLineEdit::setText(QString::fromStdString(m_entry.GetShownText()));
  setCursorPosition(static_cast<int>(m_entry.GetCaret()));
  if (m_pOwner) m_pOwner->OnPinChanged();
}

void CqemPinEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
      key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_F1) {
    // An ignored key event travels on to the parent widget, which is how Return and Escape reach
    // the dialog while the edit has the focus.
    event->ignore();  // the dialog's keys, as the dialog manager takes them first
    return;
  }
  event->accept();
  // Tested before the modifiers, so Backspace together with Ctrl or Shift also takes away one
  // character.
  if (key == Qt::Key_Backspace) {
    if (m_entry.OnBackspace()) ShowMask();
    return;
  }
  // Shortcuts end here, already accepted: neither QLineEdit nor the dialog sees Ctrl+V or Ctrl+C.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
  bool changed = false;
  for (const QChar ch : event->text()) {
    const char16_t code = ch.unicode();
    if (code < 32 || code >= 127) continue;  // control characters, DEL, non-ASCII
    m_entry.MarkForHandling();
    // OnChar stands left of the || on purpose: with "changed || OnChar(...)" the characters after
    // the first accepted one of a multi-character event would be skipped.
    changed = m_entry.OnChar(static_cast<char>(code)) || changed;
  }
  if (changed) ShowMask();
}

void CqemPinEdit::keyReleaseEvent(QKeyEvent* event) { event->accept(); }
// Takes the focus but does not call QLineEdit's handler, which would move the caret or start a
// selection and so part the visible caret from the one m_entry keeps.
void CqemPinEdit::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  event->accept();
}
void CqemPinEdit::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CqemPinEdit::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void CqemPinEdit::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CqemPinEdit::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

// ---------------------------------------------------------------- CqemPinDialog

CqemPinDialog::CqemPinDialog(QWidget* parent, HWND parentWindow, CqemOptionsClient* options)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_pOptions(options),
      m_explanation(new CqemTextEdit("236", this)),
      m_card(new CqemEdit("232", this)),
      m_reader(new CqemEdit("231", this)),
      m_prompt(new CqemEdit("233", this)),
      m_readerLabel(new CqemStatic("471", CqemDialogText(408, "Kartenleser"), this)),
      m_cardLabel(new CqemStatic("472", CqemDialogText(407, "Karte"), this)),
      m_pinPad(new CqemButton("235", "PIN-Pad", this)),
      m_ok(new CqemButton("IDOK", "OK", this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)),
      m_pinEdit(new CqemPinEdit(this, this)) {
  // These fields only inform. Without a focus policy Tab passes them by and typing stays with the
  // PIN edit.
  for (CqemEdit* edit : {m_card, m_reader, m_prompt}) {
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
  }
  m_explanation->setFocusPolicy(Qt::NoFocus);
  m_explanation->setMaximumHeight(80);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_explanation);
  auto* grid = new QGridLayout;
  grid->addWidget(m_readerLabel, 0, 0);
  grid->addWidget(m_reader, 0, 1);
  grid->addWidget(m_cardLabel, 1, 0);
  grid->addWidget(m_card, 1, 1);
  grid->addWidget(m_prompt, 2, 0);
  grid->addWidget(m_pinEdit, 2, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pinPad);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  m_ok->setDefault(true);
  m_ok->setAutoDefault(true);
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_pinPad, &QPushButton::clicked, this, [this] { OnSecurePinEntry(); });
}

// Clear still calls OnPinChanged, which reads m_pPinEntry and m_ok. The child widgets live until
// the base destructor runs, but the caller's PIN entry has to outlive the dialog.
CqemPinDialog::~CqemPinDialog() {
  WipeResult();
  m_pinEdit->Clear();
}

void CqemPinDialog::WipeResult() noexcept { Wipe(m_result); }

int CqemPinDialog::DoModal() {
  CqemOptionsClient& options = m_pOptions ? *m_pOptions : CqemGetOptionsClient();
  // A selection of 3 has bit 0 set and reads 0x23; a selection of 2, or no PIN entry at all, reads
  // 0x22.
  const DWORD option =
      m_pPinEntry && (m_pPinEntry->m_dwSelection & 1) ? kOptionPinPadSelected : kOptionPinPad;
  bool usePad = false;
  // An option that cannot be read counts as off, so the user gets the dialog.
  if (!CqemSucceeded(options.GetBool(option, usePad))) usePad = false;
  if (usePad && (m_dwCapabilities & kHasPinPad)) {
    WipeResult();
    m_result = "*";
    return kDialogOk;
  }
  m_pinEdit->Clear();
  return CqemCaptionDialog::DoModal();
}

bool CqemPinDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  QString title = CqemToQString(m_strCaption);
  // The caller's caption comes first, then the branding's product name, then the fixed text, so
  // the window has a title in every case.
  if (title.isEmpty() && Branding()) title = CqemToQString(Branding()->ProductName());
  if (title.isEmpty()) title = QStringLiteral("Varentek Quillbox");
  SetWindowText(title);
  m_pinPad->setEnabled((m_dwCapabilities & kHasPinPad) != 0);
  QString text;
  // A text is replaced only when the look-up finds one; otherwise the one given in the constructor
  // stays.
  if (CqemFindDialogText(101, text)) m_ok->SetText(text);
  if (CqemFindDialogText(102, text)) m_cancel->SetText(text);
  if (CqemFindDialogText(4122, text)) m_pinPad->SetText(text);
  if (CqemFindDialogText(408, text)) m_readerLabel->SetText(text);
  if (CqemFindDialogText(407, text)) m_cardLabel->SetText(text);
  m_prompt->SetText(CqemToQString(m_strPrompt));
  m_reader->SetText(CqemToQString(m_strReader));
  m_card->SetText(CqemToQString(m_strCard));
  m_explanation->SetText(CqemToQString(m_strExplanation));
  m_pinEdit->setFocus(Qt::OtherFocusReason);
  // No key has been pressed yet, so this call sets the first state of the OK button: disabled, as
  // the secret is empty.
  OnPinChanged();
  return true;
}

void CqemPinDialog::OnPinChanged() {
  const auto length = static_cast<LONG>(m_pinEdit->Secret().size());
  // An empty secret is refused even when the minimum is 0 or -1. A limit of -1 means none. With
  // limits 4 and 8, lengths 4 to 8 enable the button, while 3 and 9 disable it.
  bool enable = length > 0;
  if (m_pPinEntry) {
    if (m_pPinEntry->m_lMinLength != -1 && length < m_pPinEntry->m_lMinLength) enable = false;
    if (m_pPinEntry->m_lMaxLength != -1 && length > m_pPinEntry->m_lMaxLength) enable = false;
  }
  m_ok->setEnabled(enable);
}

void CqemPinDialog::OnOK() {
  const auto length = static_cast<LONG>(m_pinEdit->Secret().size());
  if (m_pPinEntry && m_pPinEntry->m_lMinLength != -1 && length < m_pPinEntry->m_lMinLength) {
    m_ok->setEnabled(false);
    return;
  }
  if (!m_ok->isEnabled()) return;  // Return on a secret the length rule refuses
  // Wiped before the assignment, which may swap the buffer and release the old one with its
  // characters. Secret() returns a reference into the edit, so the copy has to be made before
  // Clear.
  WipeResult();
  m_result = m_pinEdit->Secret();
  m_pinEdit->Clear();
  EndDialog(kDialogOk);
}

// Hands back "*" in place of a PIN and drops whatever was typed. The length rule is not asked, and
// the reader's capability is checked only through the enabled state of the button.
void CqemPinDialog::OnSecurePinEntry() {
  WipeResult();
  m_result = "*";
  m_pinEdit->Clear();
  EndDialog(kDialogOk);
}

// The wipe follows whatever SetBytes returns, so the result can be fetched once; a second call
// passes zero bytes.
void CqemPinDialog::TakeResult(CqemString& out) {
  static_cast<void>(out.SetBytes(m_result.data(), static_cast<DWORD>(m_result.size())));
  WipeResult();
}
