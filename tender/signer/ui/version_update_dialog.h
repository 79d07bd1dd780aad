// The dialog shown when a package needs a newer program than the one running.
#pragma once

#include <QDialog>
#include <QString>

class VersionUpdateDialog : public QDialog {
  Q_OBJECT

 public:
  // neededVersion: the package's minimal version; runningVersion: the program file's version text.
  VersionUpdateDialog(QWidget* parent, const QString& neededVersion, const QString& runningVersion);

  // The redirect page to the download page (lines joined by CR LF).
  static QString redirectPage();

 public slots:
  // Writes the redirect page into the folder (the package's working folder) and opens it in the
  // browser; nothing is opened when it cannot be written.
  void linkClicked();

 public:
  void setWorkFolder(const QString& folder) { m_workFolder = folder; }

 private:
  QString m_workFolder;
};
