// The service login dialog's form and behaviour.
#include "tender/signer/service/login_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace tenmark {

// Builds the login form in code and wires OK and Cancel to the dialog's accept and reject. The
// widgets are children of the dialog, which deletes them. Texts are set apart in languageChange,
// so they can be set again without rebuilding the form, and LoginDlgImpl gives callers the entered
// values as bytes.
LoginDlg::LoginDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LoginDlg"));
  setSizeGripEnabled(true);
  auto* grid = new QGridLayout(this);
  textLabel1 = new QLabel(this);
  textLabel1->setObjectName(QStringLiteral("textLabel1"));
  lineEditName = new QLineEdit(this);
  lineEditName->setObjectName(QStringLiteral("lineEditName"));
  textLabel1_2 = new QLabel(this);
  textLabel1_2->setObjectName(QStringLiteral("textLabel1_2"));
  lineEditPwd = new QLineEdit(this);
  lineEditPwd->setObjectName(QStringLiteral("lineEditPwd"));
  lineEditPwd->setEchoMode(QLineEdit::Password);
  textLabelError = new QLabel(this);
  textLabelError->setObjectName(QStringLiteral("textLabelError"));
  textLabelError->setWordWrap(true);

  auto* layout1 = new QHBoxLayout();
  layout1->setObjectName(QStringLiteral("Layout1"));
  layout1->setContentsMargins(0, 0, 0, 0);
  layout1->setSpacing(6);
  buttonOk = new QPushButton(this);
  buttonOk->setObjectName(QStringLiteral("buttonOk"));
  buttonOk->setAutoDefault(true);
  buttonOk->setDefault(true);
  buttonCancel = new QPushButton(this);
  buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
  buttonCancel->setAutoDefault(true);
  // The expanding spacer takes the spare width and keeps both buttons at the right edge.
  layout1->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout1->addWidget(buttonOk);
  layout1->addWidget(buttonCancel);

  grid->addWidget(textLabel1, 0, 0);
  grid->addWidget(lineEditName, 0, 1);
  grid->addWidget(textLabel1_2, 1, 0);
  grid->addWidget(lineEditPwd, 1, 1);
  grid->addWidget(textLabelError, 2, 0, 1, 2);
  grid->addLayout(layout1, 3, 0, 1, 2);

  // Comes before the resize because the minimum size depends on the texts: a hint of 260 by 140
  // would give 260 by 150.
  languageChange();
  resize(QSize(243, 150).expandedTo(minimumSizeHint()));
  connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void LoginDlg::languageChange() {
  setWindowTitle(tr("LoginDlg"));
  textLabel1->setText(tr("Name:"));
  textLabel1_2->setText(tr("Password:"));
  buttonOk->setText(tr("&OK"));
  // Set after the text, since setText replaces the button's shortcut with the one its ampersand
  // defines.
  buttonOk->setShortcut(QKeySequence(tr("Alt+O")));
  buttonCancel->setText(tr("&Cancel"));
  buttonCancel->setShortcut(QKeySequence(tr("Alt+C")));
}

LoginDlgImpl::LoginDlgImpl(QWidget* parent) : LoginDlg(parent) {}

// Converted to the system's local encoding, so the bytes for non-ASCII characters depend on the
// machine.
QByteArray LoginDlgImpl::userName() const { return lineEditName->text().toLocal8Bit(); }
QByteArray LoginDlgImpl::password() const { return lineEditPwd->text().toLocal8Bit(); }
// A text without an ampersand also removes the Alt+O shortcut, and a later languageChange puts the
// standard text back.
void LoginDlgImpl::setOkText(const QString& text) { buttonOk->setText(text); }

}  // namespace tenmark
