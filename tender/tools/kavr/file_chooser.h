// FileChooser: a line edit with a "..." button that opens Qt's file or folder dialog at the
// edit's text; every change of the text is passed on as fileNameChanged.
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace kavr {

class FileChooser : public QWidget {
  Q_OBJECT
 public:
  enum Mode { File = 0, Directory = 1 };
  Q_ENUM(Mode)

  explicit FileChooser(QWidget* parent = nullptr);
  QString fileName() const;
  Mode mode() const { return m_mode; }
  QString filter() const { return m_filter; }

 public slots:
  void setFileName(const QString& fileName);
  void setMode(kavr::FileChooser::Mode mode);
  void setFilter(const QString filter);
  void chooseFile();

 signals:
  void fileNameChanged(const QString& fileName);

 protected:
  // The dialog's answer; empty when cancelled. Tests answer without a dialog.
  virtual QString askForFile();

 private:
  Mode m_mode = File;
  QString m_filter;
  QLineEdit* m_lineEdit = nullptr;
  QPushButton* m_button = nullptr;
};

}  // namespace kavr
