// SelectDialog: the configurator's window. It shows the chosen PKCS#12 file in a FileChooser;
// "&Speichern" is enabled only while another path than the current one stands there.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace kavr {

class FileChooser;

class SelectDialog : public QDialog {
  Q_OBJECT
 public:
  SelectDialog(const QString& initialFileName, const QString& filter, QWidget* parent = nullptr,
               FileChooser* chooser = nullptr);
  QString fileName() const;
  FileChooser* chooser() const { return m_chooser; }
  QPushButton* saveButton() const { return m_saveButton; }
  QPushButton* cancelButton() const { return m_cancelButton; }

 public slots:
  void enableSaveButton(const QString& newFileName);

 private:
  QString m_initialFileName;
  FileChooser* m_chooser = nullptr;
  QPushButton* m_saveButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

}  // namespace kavr
