// The eID module's CAN and connection dialogs.
#include "modules/cardos/eid_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "modules/cardos/eid.h"
#include "platform/suite/lang/language_module.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/platform_features.h"

// CanConfirm is checked first, so a CAN of five characters leaves both out and the entry as they
// were. After a success the entry is empty, so a second call returns false and does not overwrite
// out.
bool CqemCanPrompt::Confirm(std::string& out) {
  if (!CanConfirm()) return false;
  out = m_entry.GetHiddenText();
  m_entry.Clear();
  return true;
}

// Characters typed before the button was pressed are dropped, not sent along. The mark is 14
// characters long, so it cannot be mistaken for a CAN of six.
bool CqemCanPrompt::ConfirmSecureEntry(std::string& out) {
  if (!m_bSecureEntry) return false;
  m_entry.Clear();
  out = qem::cardos::eid::kSecureEntry;
  return true;
}

namespace {

// The numbers of the dialogs' texts in their language modules (texts/deu1dnpa.txt).
enum : UINT {
  kTextReader = 10,
  kTextCard = 11,
  kTextCardName = 12,
  kTextExplanation = 13,
  kTextRemember = 14,
  kTextCan = 15,
  kTextSecureEntry = 16,
  kTextCancel = 17,
  kTextOk = 18,
  kTextConnecting = 19,
};

// The dialogs' language module: "<code>1dnpa.so" in the prompt's folder for its language (the
// kernel's option 2 when the prompt names none), else the German one every installation has.
class EidTexts final {
 public:
  explicit EidTexts(const CqemCanPrompt& prompt) : m_module(prompt.m_folder, Language(prompt), "1dnpa") {}

  QString Text(UINT id) const { return QString::fromStdString(m_module.Text(id)); }

 private:
  // The prompt's own code wins, and the option is read only when that is empty. A failed read or a
  // null text gives an empty string, which leaves the choice to the language module's fallback.
  static std::string Language(const CqemCanPrompt& prompt) {
    if (!prompt.m_language.empty()) return prompt.m_language;
    CqemString code;
    if (CqemSucceeded(CqemGetOptionsClient().GetString(2, code)) && code.GetText())
      return std::string(code.GetText(), code.GetLength());
    return {};
  }

  platform::LanguageModule m_module;
};

// The folder of the module these dialogs are part of, where its language modules lie.
std::string OwnFolder() { return platform::LibraryFolderOf(reinterpret_cast<const void*>(&OwnFolder)); }

// One '*' per typed printable character; the characters stay in the prompt's entry only.
// Marked as a masked entry for dialog scripts.
class MaskedCanEdit final : public QLineEdit {
 public:
  MaskedCanEdit(CqemMaskedEntry& entry, QWidget* parent, std::function<void()> changed)
      : QLineEdit(parent), m_entry(entry), m_changed(std::move(changed)) {
    setObjectName("IDC_CAN");
    setProperty(platform::ui::kMaskedEntryProperty, QStringLiteral("*"));
    // Menu, drag and drop and input methods are shut off so that characters arrive through
    // keyPressEvent, the one place that feeds the entry.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Text set by any route other than Show differs from the entry's stars, so the entry is
    // emptied and the field redrawn from it. Show's own setText raises this signal too, but by
    // then both texts match, which ends the recursion.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (text != QString::fromStdString(m_entry.GetShownText())) {
        m_entry.Clear();
        Show();
      }
    });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // An ignored key event passes on to the parent, which is how Enter and Escape typed in this
    // field reach CanDialog::keyPressEvent.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      event->ignore();
      return;
    }
    // From here on the key counts as handled and QLineEdit's own key handling is never called, so
    // cursor keys, Delete or Ctrl+V cannot alter the field behind the entry's back.
    event->accept();
    if (key == Qt::Key_Backspace) {
      if (m_entry.OnBackspace()) Show();
      return;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
    bool changed = false;
    for (const QChar ch : event->text()) {
      const char16_t code = ch.unicode();
      // Only codes 32 to 126 pass, so the cast to char below loses nothing; an "ü" (252) is
      // skipped while the rest of the same event's text is still read.
      if (code < 32 || code >= 127) continue;
      m_entry.MarkForHandling();
      // OnChar stands left of the || on purpose: with the operands swapped, the first accepted
      // character would short-circuit the call and the following ones would be lost.
      changed = m_entry.OnChar(static_cast<char>(code)) || changed;
    }
    if (changed) Show();
  }
  void inputMethodEvent(QInputMethodEvent* event) override { event->ignore(); }

 private:
  // The field is redrawn before the callback, which lets the dialog enable or disable OK after
  // every change of the entry.
  void Show() {
    QLineEdit::setText(QString::fromStdString(m_entry.GetShownText()));
    if (m_changed) m_changed();
  }
  CqemMaskedEntry& m_entry;
  std::function<void()> m_changed;
};

QLineEdit* ReadOnlyField(const char* name, const QString& text, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  return field;
}

class CanDialog final : public QDialog {
 public:
  CanDialog(CqemCanPrompt& prompt, std::string& out) : m_prompt(prompt), m_out(out) {
    const EidTexts texts(prompt);
    setObjectName("dialog1000");
    setWindowTitle(QString::fromUtf8(CqemCanPrompt::kTitle));
    setModal(true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(texts.Text(kTextReader), this), 0, 0);
    grid->addWidget(ReadOnlyField("1008", QString::fromStdString(prompt.m_reader), this), 0, 1);
    grid->addWidget(new QLabel(texts.Text(kTextCard), this), 1, 0);
    grid->addWidget(ReadOnlyField("1009", texts.Text(kTextCardName), this), 1, 1);
    auto* text = new QLabel(texts.Text(kTextExplanation), this);
    text->setObjectName("1010");
    text->setWordWrap(true);
    grid->addWidget(text, 2, 0, 1, 2);
    m_remember = new QCheckBox(texts.Text(kTextRemember), this);
    m_remember->setObjectName("1014");
    m_remember->setChecked(prompt.m_bRemember);
    grid->addWidget(m_remember, 3, 0, 1, 2);
    grid->addWidget(ReadOnlyField("1011", texts.Text(kTextCan), this), 4, 0);
    // The callback ends in Update, which uses m_ok, still null here. Nothing may change the
    // field's text before the OK button is created below.
    m_edit = new MaskedCanEdit(prompt.Entry(), this, [this] { Update(); });
    grid->addWidget(m_edit, 4, 1);
    auto* secure = new QPushButton(texts.Text(kTextSecureEntry), this);
    secure->setObjectName("1012");
    secure->setEnabled(prompt.m_bSecureEntry);
    auto* cancel = new QPushButton(texts.Text(kTextCancel), this);
    cancel->setObjectName("IDCANCEL");
    m_ok = new QPushButton(texts.Text(kTextOk), this);
    m_ok->setObjectName("IDOK");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(secure);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { Close(m_prompt.Confirm(m_out)); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(secure, &QPushButton::clicked, this,
            [this] { Close(m_prompt.ConfirmSecureEntry(m_out)); });
    // The prompt belongs to the caller and may hold characters from earlier use, so each dialog
    // starts with an empty entry, matching the empty field, and with OK disabled.
    m_prompt.Entry().Clear();
    Update();
    m_edit->setFocus(Qt::OtherFocusReason);
    // With this as the timer's context, the call is dropped if the dialog is destroyed within the
    // 500 ms.
    QTimer::singleShot(500, this, [this] {
      platform::ui::RaiseWindow(*this);
      activateWindow();
    });
  }
  // Covers the ways out that do not pass through Confirm, such as Cancel or Escape with three
  // characters typed. The prompt must outlive the dialog.
  ~CanDialog() override { m_prompt.Entry().Clear(); }

 protected:
  // Enter is kept from QDialog, which would press its default button. With too few characters it
  // does nothing and the dialog stays open.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      if (m_prompt.EnterConfirms()) Close(m_prompt.Confirm(m_out));
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  // A refused confirmation leaves the dialog open. The check box is copied only on success, so
  // cancelling keeps the prompt's earlier m_bRemember.
  void Close(bool confirmed) {
    if (!confirmed) return;
    m_prompt.m_bRemember = m_remember->isChecked();
    accept();
  }
  void Update() { m_ok->setEnabled(m_prompt.CanConfirm()); }

  CqemCanPrompt& m_prompt;
  std::string& m_out;
  MaskedCanEdit* m_edit = nullptr;
  QCheckBox* m_remember = nullptr;
  QPushButton* m_ok = nullptr;
};

// Dialog 1001, a notice rather than a question: a modal window without buttons (no QDialog, so
// nothing answers or closes it early), raised and moved 200 pixels up after 500 ms; then the
// reader call runs in its timer and the window closes.
void ConnectionNotice(const CqemCanPrompt& prompt, const std::function<void()>& call) {
  const EidTexts texts(prompt);
  QWidget notice(nullptr, Qt::Dialog);
  notice.setObjectName("dialog1001");
  notice.setWindowTitle(QString::fromUtf8(CqemCanPrompt::kTitle) + " - " +
                        texts.Text(kTextCardName));
  notice.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&notice);
  auto* text = new QLabel(texts.Text(kTextConnecting), &notice);
  text->setObjectName("1013");
  layout->addWidget(text);
  QEventLoop loop;
  // The delay gives the window time to appear, since call then blocks the GUI thread. The captured
  // locals stay valid because loop.exec returns only after quit, that is, once call has finished.
  QTimer::singleShot(500, &notice, [&] {
    platform::ui::RaiseWindow(notice);
    notice.activateWindow();
    if (notice.y() != 0) notice.move(notice.x(), notice.y() - 200);
    call();
    loop.quit();
  });
  notice.show();
  loop.exec();
  notice.close();
}

class QtUi final : public CqemEidUi {
 public:
  // Each request gets a fresh prompt with secure entry enabled and the language left to option 2.
  // On cancel, remember is set to false and text stays untouched.
  bool AskCan(const std::string& reader, std::string& text, bool& remember) override {
    CqemCanPrompt prompt;
    prompt.m_reader = reader;
    prompt.m_folder = OwnFolder();
    const bool confirmed = ShowCanDialog(prompt, text);
    remember = prompt.m_bRemember;
    return confirmed;
  }
  void WhileConnecting(const std::function<void()>& call) override {
    // The flag makes the reader call run exactly once: normally inside the notice, otherwise
    // through the check after RunOnGuiThread.
    bool called = false;
    const auto once = [&] {
      if (!called) call();
      called = true;
    };
    CqemCanPrompt prompt;
    prompt.m_folder = OwnFolder();
    const bool ran = platform::ui::RunOnGuiThread([&] { ConnectionNotice(prompt, once); });
    if (!ran || !called) once();
  }
};

}  // namespace

bool ShowCanDialog(CqemCanPrompt& prompt, std::string& out) {
  bool confirmed = false;
  const bool ran = platform::ui::RunOnGuiThread([&] {
    CanDialog dialog(prompt, out);
    confirmed = dialog.exec() == QDialog::Accepted;
  });
  return ran && confirmed;
}

void ShowConnectionNotice(const CqemCanPrompt& prompt, const std::function<void()>& call) {
  if (!platform::ui::RunOnGuiThread([&] { ConnectionNotice(prompt, call); })) call();
}

// Built on the first call and kept until the process ends, so the reference may be stored; the
// object holds no state between calls.
CqemEidUi& QtEidUi() {
  static QtUi ui;
  return ui;
}
