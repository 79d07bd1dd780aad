// The get-file dialog of the service client: order number, order item number and target file.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tenmark {

class GetFileDlg : public QDialog {
  Q_OBJECT

 public:
  explicit GetFileDlg(QWidget* parent = nullptr);

  QLabel* textLabel1;
  QLineEdit* lineEditNumber;
  QLabel* textLabel2;
  QLineEdit* lineEditItem;
  QLabel* textLabel3;
  QLineEdit* lineEditFilePath;
  QPushButton* pushButtonDir;
  QPushButton* buttonOk;
  QPushButton* buttonCancel;

 protected slots:
  virtual void languageChange();
};

// OK is enabled exactly while all three fields hold text; "..." chooses the file.
class GetFileDlgImpl final : public GetFileDlg {
  Q_OBJECT

 public:
  explicit GetFileDlgImpl(QWidget* parent = nullptr);

 protected slots:
  void setFilePath();
  void setOkEnabled();
};

}  // namespace tenmark
