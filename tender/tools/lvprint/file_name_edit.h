// A file name in a line edit with a "Browse..." button that opens a file dialog.
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace lvprint {

class FileNameEdit final : public QWidget {
  Q_OBJECT
 public:
  // openDialog: browse with an open dialog, else with a save dialog that asks before
  // overwriting.
  FileNameEdit(QWidget* parent, bool openDialog, const QString& filter, const QString& caption);

  void setFileName(const QString& name);
  QString fileName() const;
  QLineEdit* lineEdit() const { return m_edit; }
  QPushButton* browseButton() const { return m_browse; }

 public slots:
  void browse();

 signals:
  // A name was chosen through "Browse...".
  void chosen();

 private:
  QLineEdit* m_edit;
  QPushButton* m_browse;
  bool m_openDialog;
  QString m_filter;
  QString m_caption;
};

}  // namespace lvprint
