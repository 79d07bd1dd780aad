// The PIN prompt's rules, its Qt dialog with a masked PIN field, and showing it modally.
#include "modules/token/pin_prompt.h"

#include <cctype>
#include <cstring>

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "platform/os/library.h"
#include "platform/suite/lang/language_module.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/message_pump.h"

bool CqemPinPrompt::Confirm(CqemString& out) {
  if (!CanConfirm()) return false;
  const std::string& pin = m_entry.GetHiddenText();
  const bool ok = out.SetBytes(pin.data(), static_cast<DWORD>(pin.size())) == 1;
  m_entry.Clear();
  return ok;
}

bool CqemPinPrompt::ConfirmSecureEntry(CqemString& out) {
  if (!m_bSecureEntry) return false;
  m_entry.Clear();
  out.SetText(kSecurePinEntry);
  return true;
}

int CqemPinPrompt::Help(DWORD contextId) const {
  // The help record as the help library reads it: size, context type (window), control id,
  // item handle, context id, mouse position; 32-bit fields.
  constexpr DWORD kRecordSize = 28, kWindowContext = 1;
  BYTE record[kRecordSize] = {};
  const DWORD context = contextId ? contextId : static_cast<DWORD>(kTemplate);
  std::memcpy(record, &kRecordSize, 4);
  std::memcpy(record + 4, &kWindowContext, 4);
  std::memcpy(record + 16, &context, 4);
  HMODULE help =
      m_helpFolder.empty() ? nullptr : LoadLibraryA((m_helpFolder + "qemHelp.dll").c_str());
  if (!help) help = LoadLibraryA("qemHelp.dll");
  if (!help) return 0;
  int answer = 0;
  using HelpProc = int (*)(HWND, const void*, const char*);
  if (const auto call = reinterpret_cast<HelpProc>(GetProcAddress(help, "qemHelp")))
    answer = call(nullptr, record, nullptr);
  FreeLibrary(help);
  return answer;
}

namespace {

// The numbers of the prompt's texts in its language modules (texts/deu0soft.txt).
enum : UINT {
  kTextReader = 10,
  kTextCard = 11,
  kTextPin = 12,
  kTextSecureEntry = 13,
  kTextCancel = 14,
  kTextOk = 15,
  kTextHelpCaption = 16,
  kTextNoHelp = 17,
  kTextWrongPin = 18,
  kTextStaysClosed = 19,
};

// The prompt's language module: "<code>0soft.so" in the module's folder for the chosen
// language (the kernel's option 2 when the prompt names none), else the German one that every
// installation has.
class PromptTexts final {
 public:
  PromptTexts(const std::string& folder, const std::string& language)
      : m_module(folder, Language(language), "0soft") {}

  std::string Utf8(UINT id) const { return m_module.Text(id); }
  QString Text(UINT id) const { return QString::fromStdString(Utf8(id)); }

 private:
  static std::string Language(const std::string& given) {
    if (!given.empty()) return given;
    CqemString code;
    if (CqemSucceeded(CqemGetOptionsClient().GetString(2, code)) && code.GetText())
      return std::string(code.GetText(), code.GetLength());
    return {};
  }

  platform::LanguageModule m_module;
};

// Shows one '*' per typed character and never holds the characters as its text: only
// printable ASCII adds one, Backspace removes the last; key releases and mouse presses are
// swallowed, Return, Escape, Tab and F1 go on to the dialog. Marked as a masked entry for dialog scripts,
// which then see the stars of what they typed.
class MaskedPinEdit final : public QLineEdit {
 public:
  MaskedPinEdit(CqemMaskedEntry& entry, QWidget* parent, std::function<void()> changed)
      : QLineEdit(parent), m_entry(entry), m_changed(std::move(changed)) {
    setObjectName("IDC_PIN");
    setProperty(platform::ui::kMaskedEntryProperty, QStringLiteral("*"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Text put here by other code (clear, setText) is no typing: the secret goes with it.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (text != QString::fromStdString(m_entry.GetShownText())) Reset();
    });
  }
  void Reset() {
    m_entry.Clear();
    Show();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_F1) {
      event->ignore();
      return;
    }
    event->accept();
    if (key == Qt::Key_Backspace) {
      if (m_entry.OnBackspace()) Show();
      return;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
    bool changed = false;
    for (const QChar ch : event->text()) {
      const char16_t code = ch.unicode();
      if (code < 32 || code >= 127) continue;
      m_entry.MarkForHandling();
      changed = m_entry.OnChar(static_cast<char>(code)) || changed;
    }
    if (changed) Show();
  }
  void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
  void mousePressEvent(QMouseEvent* event) override {
    setFocus(Qt::MouseFocusReason);
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
  void inputMethodEvent(QInputMethodEvent* event) override { event->ignore(); }

 private:
  void Show() {
    QLineEdit::setText(QString::fromStdString(m_entry.GetShownText()));
    setCursorPosition(static_cast<int>(m_entry.GetCaret()));
    if (m_changed) m_changed();
  }
  CqemMaskedEntry& m_entry;
  std::function<void()> m_changed;
};

QLineEdit* ReadOnlyField(const char* name, const std::string& text, QWidget* parent) {
  auto* field = new QLineEdit(QString::fromStdString(text), parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  return field;
}

class PinPromptDialog final : public QDialog {
 public:
  PinPromptDialog(CqemPinPrompt& prompt, CqemString& pin, QWidget* foreground)
      : QDialog(foreground), m_prompt(prompt), m_pin(pin), m_texts(prompt.m_helpFolder, prompt.m_language) {
    setObjectName("dialog1000");
    setWindowTitle(QString::fromStdString(prompt.Title()));
    setWindowModality(foreground ? Qt::WindowModal : Qt::ApplicationModal);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(m_texts.Text(kTextReader), group), 0, 0);
    grid->addWidget(ReadOnlyField("IDC_READER", prompt.m_reader, group), 0, 1);
    grid->addWidget(new QLabel(m_texts.Text(kTextCard), group), 1, 0);
    grid->addWidget(ReadOnlyField("IDC_CARD", prompt.m_card, group), 1, 1);
    QLineEdit* information = ReadOnlyField("IDC_INFO", prompt.m_information, group);
    information->setVisible(!prompt.m_information.empty());  // no empty row between card and PIN
    grid->addWidget(information, 2, 0, 1, 2);
    QLineEdit* label = ReadOnlyField(
        "IDC_PROMPT", prompt.m_prompt.empty() ? m_texts.Utf8(kTextPin) : prompt.m_prompt, group);
    label->setAlignment(Qt::AlignRight);
    grid->addWidget(label, 3, 0);
    m_edit = new MaskedPinEdit(prompt.Entry(), group, [this] { Update(); });
    grid->addWidget(m_edit, 3, 1);
    m_secure = new QPushButton(m_texts.Text(kTextSecureEntry), this);
    m_secure->setObjectName("IDC_SECURE");
    m_secure->setEnabled(prompt.m_bSecureEntry);
    auto* cancel = new QPushButton(m_texts.Text(kTextCancel), this);
    cancel->setObjectName("IDCANCEL");
    m_ok = new QPushButton(m_texts.Text(kTextOk), this);
    m_ok->setObjectName("IDOK");
    m_ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_secure);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] {
      if (m_prompt.Confirm(m_pin)) accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_secure, &QPushButton::clicked, this, [this] {
      if (m_prompt.ConfirmSecureEntry(m_pin)) accept();
    });
    m_edit->Reset();  // emptied before it opens
    m_edit->setFocus(Qt::OtherFocusReason);
  }
  ~PinPromptDialog() override { m_prompt.Entry().Clear(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
      // Nothing shown (no help installed): said, not left without effect.
      if (m_prompt.Help() <= 0)
        static_cast<void>(MessageBoxA(nullptr, m_texts.Utf8(kTextNoHelp).c_str(),
                                      m_texts.Utf8(kTextHelpCaption).c_str(), MB_OK | MB_ICONINFORMATION));
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  void Update() {
    if (m_ok) m_ok->setEnabled(m_prompt.CanConfirm());
  }
  CqemPinPrompt& m_prompt;
  CqemString& m_pin;
  PromptTexts m_texts;
  MaskedPinEdit* m_edit = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_secure = nullptr;
};

}  // namespace

bool AskSoftTokenPin(CqemPinPrompt& prompt, CqemString& pin) {
  bool confirmed = false;
  const bool ran = platform::ui::RunOnGuiThread([&] {
    PinPromptDialog dialog(prompt, pin, QApplication::activeWindow());
    confirmed = dialog.exec() == QDialog::Accepted;
  });
  prompt.Entry().Clear();
  if (!ran || !confirmed) {
    pin.Wipe();
    return false;
  }
  return true;
}

void TellWrongSoftTokenPin(const CqemPinPrompt& prompt, bool lastAttempt) {
  static_cast<void>(platform::ui::RunOnGuiThread([&] {
    const PromptTexts texts(prompt.m_helpFolder, prompt.m_language);
    std::string text = texts.Utf8(kTextWrongPin);
    // The prompt goes for good: the box says what that leaves, as the later signature would.
    if (std::string closed = lastAttempt ? texts.Utf8(kTextStaysClosed) : std::string(); !closed.empty()) {
      if (const auto at = closed.find("%1"); at != std::string::npos) closed.replace(at, 2, prompt.m_reader);
      text += "\n\n" + closed;
    }
    static_cast<void>(MessageBoxA(nullptr, text.c_str(), prompt.Title().c_str(), MB_OK | MB_ICONEXCLAMATION));
  }));
}
