// A small modal form asking for a user name and a password (the proxy's, for the upload).
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Outside the namespace gui_util, so that its meta-object name is its translation context
// "CredentialsDialog". Only collects the texts: it neither checks nor keeps them. exec() gives Accepted after OK (or
// Return) and Rejected after Cancel, Escape or closing; the fields stay readable afterwards.
class CredentialsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CredentialsDialog(QWidget* parent = nullptr, const char* name = nullptr,
                             bool modal = false, Qt::WindowFlags flags = {});
  ~CredentialsDialog() override;

  QFrame* mainFrame;
  QLabel* descriptionLabel;
  QLabel* usernameLabel;
  QLabel* passwordLabel;
  QLineEdit* username;
  QLineEdit* password;
  QPushButton* okButton;
  QPushButton* cancelButton;

 public slots:
  virtual void languageChange();
};
