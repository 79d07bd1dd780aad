// The service login dialog (also the proxy login): the form and the behaviour the client uses.
#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tenmark {

// The form: name and password fields, an error label and OK/Cancel; every control has its
// object name (lineEditName, lineEditPwd, textLabelError, buttonOk, buttonCancel).
class LoginDlg : public QDialog {
  Q_OBJECT

 public:
  explicit LoginDlg(QWidget* parent = nullptr);

  QLabel* textLabel1;
  QLineEdit* lineEditName;
  QLabel* textLabel1_2;
  QLineEdit* lineEditPwd;
  QLabel* textLabelError;
  QPushButton* buttonOk;
  QPushButton* buttonCancel;

 protected slots:
  virtual void languageChange();
};

class LoginDlgImpl final : public LoginDlg {
  Q_OBJECT

 public:
  explicit LoginDlgImpl(QWidget* parent = nullptr);

  // The fields as 8-bit text.
  QByteArray userName() const;
  QByteArray password() const;
  void setOkText(const QString& text);
};

}  // namespace tenmark
