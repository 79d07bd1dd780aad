// The Qt face of dialog 1000, shown on the process's GUI thread.
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/support/proxy_auth/proxy_auth_dialog.h"
#include "platform/ui/qt/message_pump.h"

namespace {

// Takes the texts as UTF-8, the encoding of the built-in German ones.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The modal dialog itself: it collects the two entries and closes with Accepted only after Confirm
// has checked their length. It must be created and used on the GUI thread, as
// CqemShowProxyAuthDialog does.
class ProxyAuthWidget final : public QDialog {
 public:
  ProxyAuthWidget(const CqemProxyAuthDialog::Texts& texts, QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_texts(texts) {
    // The object names here and below are how scripts and tests find the dialog and its controls,
    // so they must stay as they are.
    setObjectName(QString::number(CqemProxyAuthDialog::kTemplate));
    setWindowTitle(Q(texts.caption));
    auto* prompt = new QLabel(Q(texts.prompt), this);
    prompt->setObjectName("1018");
    prompt->setWordWrap(true);
    auto* userLabel = new QLabel(Q(texts.userLabel), this);
    userLabel->setObjectName("1019");
    m_user = new QLineEdit(this);
    m_user->setObjectName("1020");
    auto* passwordLabel = new QLabel(Q(texts.passwordLabel), this);
    passwordLabel->setObjectName("1021");
    m_password = new QLineEdit(this);
    m_password->setObjectName("1022");
    // Changes only what is displayed; text() still gives the characters typed.
    m_password->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("IDOK");
    // Enter in an edit field presses OK.
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q(texts.cancel), this);
    cancel->setObjectName("IDCANCEL");
    auto* grid = new QGridLayout;
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Being built with this, the layout becomes the dialog's own and takes over the two layouts
    // added below. The widgets have the dialog as parent and are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // OK goes through Confirm and not straight to accept(), which would close the dialog
    // unchecked.
    connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  }

  std::string User() const { return m_user->text().toStdString(); }
  std::string Password() const { return m_password->text().toStdString(); }

 private:
  void Confirm() {
    // Characters, not bytes, count for the limit the user reads.
    if (!CqemProxyAuthDialog::Accept(std::string(m_user->text().size(), 'x'),
                                     std::string(m_password->text().size(), 'x'))) {
      QMessageBox box(QMessageBox::Critical, windowTitle(), Q(m_texts.tooLong), QMessageBox::Ok, this);
      box.setObjectName(QString::number(CqemProxyAuthDialog::kTextTooLong));
      // Blocks until the message is dismissed; the return then leaves the dialog open with both
      // entries as typed.
      box.exec();
      return;
    }
    accept();
  }

  // A copy, because Confirm needs the length message after the constructor has returned.
  CqemProxyAuthDialog::Texts m_texts;
  QLineEdit* m_user = nullptr;
  QLineEdit* m_password = nullptr;
};

}  // namespace

bool CqemShowProxyAuthDialog(const CqemProxyAuthDialog::Texts& texts, std::string& user,
                             std::string& password) {
  if (!QApplication::instance()) return false;
  bool confirmed = false;
  // The lambda writes to this function's variables by reference, so they are read only after the
  // call has returned. The dialog lives inside the lambda and is thus created and destroyed on the
  // GUI thread.
  const bool ran = platform::ui::RunOnGuiThread([&] {
    ProxyAuthWidget dialog(texts, QApplication::activeWindow());
    confirmed = dialog.exec() == QDialog::Accepted;
    // On cancel the caller's strings stay untouched.
    if (confirmed) {
      user = dialog.User();
      password = dialog.Password();
    }
  });
  return ran && confirmed;
}
