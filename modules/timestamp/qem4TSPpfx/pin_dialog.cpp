// CqemPinDialog: the rule, the replaceable face and the Qt dialog 1023 on the GUI thread.
#include "modules/timestamp/qem4TSPpfx/pin_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

#include "core/base/result_codes.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "platform/ui/qt/message_pump.h"

namespace {

// Asks the user for the soft token's PIN and hands it back once confirmed. Ask calls the function
// installed with SetShow or, when there is none, CqemShowPinDialog, which builds a PinWidget on
// the GUI thread and waits for it. The length rule in Accept is applied when the text changes, on
// the OK click and again to Ask's result, so an installed function is bound by it too. ShowLock
// guards the one shared Show object.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The dialog's texts in the module's language modules: the labels (a colon after each), the
// secure-entry, OK and cancel buttons.
constexpr UINT kTextCard = 407, kTextReader = 408, kTextSecureEntry = 9615, kTextOk = 101, kTextCancel = 102;

// Text `number` of the language module of option 2 ("" when no module has it).
QString LanguageText(UINT number) {
  CqemString text;
  if (!CqemSucceeded(CqemTspModule().Languages().FindText(number, text)) || text.IsEmpty()) return {};
  return QString::fromUtf8(text.GetText(), static_cast<int>(text.GetLength()));
}
QString Label(UINT number) {
  const QString text = LanguageText(number);
  // A missing text stays empty instead of showing a lone colon.
  return text.isEmpty() ? text : text + QLatin1Char(':');
}

std::mutex& ShowLock() {
  static std::mutex lock;
  return lock;
}
CqemPinDialog::Show& TheShow() {
  // Built on first use, so SetShow also works during the start-up of other static objects.
  static CqemPinDialog::Show show;
  return show;
}

QLineEdit* ReadOnly(const std::string& text, const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  return edit;
}

class PinWidget final : public QDialog {
 public:
  PinWidget(const CqemPinDialog::Texts& texts, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(CqemPinDialog::kTemplate));
    setWindowTitle(texts.caption.empty() ? QStringLiteral("Quillbox") : Q(texts.caption));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Label(kTextReader), this), 0, 0);
    grid->addWidget(ReadOnly(texts.reader, "1027", this), 0, 1);
    grid->addWidget(new QLabel(Label(kTextCard), this), 1, 0);
    grid->addWidget(ReadOnly(texts.card, "1029", this), 1, 1);
    QLineEdit* secondLine = ReadOnly(texts.secondCardLine, "1030", this);
    secondLine->setVisible(!texts.secondCardLine.empty());  // no empty row between card and prompt
    grid->addWidget(secondLine, 2, 1);
    grid->addWidget(ReadOnly(texts.prompt, "1031", this), 3, 0, 1, 2);
    m_pin = new QLineEdit(this);
    m_pin->setObjectName("1024");
    m_pin->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_pin, 4, 0, 1, 2);
    auto* secure = new QPushButton(LanguageText(kTextSecureEntry), this);
    secure->setObjectName("1025");
    secure->setEnabled(false);
    m_ok = new QPushButton(LanguageText(kTextOk), this);
    m_ok->setObjectName("IDOK");
    m_ok->setDefault(true);
    // textChanged does not fire for the empty field at the start, so the button has to begin
    // disabled.
    m_ok->setEnabled(false);
    auto* cancel = new QPushButton(LanguageText(kTextCancel), this);
    cancel->setObjectName("IDCANCEL");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(secure);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    // The grid and the button row have no owner until addLayout hands them to the dialog's layout.
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(m_pin, &QLineEdit::textChanged, this, [this](const QString& text) {
      // Accept looks only at the length, so a run of x stands in for the PIN: five characters keep
      // OK disabled, six enable it. This counts UTF-16 units while Ask counts UTF-8 bytes, which
      // are never fewer, so Ask does not refuse what OK let through.
      m_ok->setEnabled(CqemPinDialog::Accept(std::string(static_cast<std::size_t>(text.size()), 'x')));
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
      if (CqemPinDialog::Accept(std::string(static_cast<std::size_t>(m_pin->text().size()), 'x')))
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  }
  std::string Pin() const { return m_pin->text().toStdString(); }

 private:
  QLineEdit* m_pin = nullptr;
  QPushButton* m_ok = nullptr;
};

}  // namespace

bool CqemPinDialog::Ask(const Texts& texts, std::string& pin) {
  Show show;
  {
    // The lock is held only while copying the function. Held during the call, it would block
    // SetShow for as long as the dialog is open.
    const std::lock_guard guard(ShowLock());
    show = TheShow();
  }
  const bool confirmed = show ? show(texts, pin) : CqemShowPinDialog(texts, pin);
  // pin may hold text even when the answer is false, for instance one that is too short, so
  // callers should use it only on true.
  return confirmed && Accept(pin);
}

void CqemPinDialog::SetShow(Show show) {
  const std::lock_guard guard(ShowLock());
  TheShow() = std::move(show);
}

bool CqemShowPinDialog(const CqemPinDialog::Texts& texts, std::string& pin) {
  if (!QApplication::instance()) return false;
  bool confirmed = false;
  const bool ran = platform::ui::RunOnGuiThread([&] {
    // The dialog is created inside the lambda because Qt widgets must live on the GUI thread.
    // confirmed and pin are captured by reference, so the lambda must have ended before this
    // function returns.
    PinWidget dialog(texts, QApplication::activeWindow());
    confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) pin = dialog.Pin();
  });
  return ran && confirmed;
}
