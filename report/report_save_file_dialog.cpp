// The report's save dialog on Qt's file dialog.
#include "report/report_save_file_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include "platform/ui/qt/message_pump.h"

namespace {

// "Text (*.pdf)|*.pdf; *.pdf|" as Qt's "Text (*.pdf)".
QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    filters << parts[i];
  }
  return filters.join(QStringLiteral(";;"));
}

bool RunDialog(const std::string& proposed, const std::string& filter, std::string& chosen) {
  QFileDialog dialog;
  dialog.setObjectName(QStringLiteral("CqemReportSaveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // No question before an existing report is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  if (const QString qtFilter = QtFilter(filter); !qtFilter.isEmpty()) dialog.setNameFilter(qtFilter);
  const QFileInfo proposedFile(QString::fromStdString(proposed));
  dialog.setDirectory(proposedFile.absolutePath());
  // The proposed name only in the name field: a selection in the list (an earlier report of
  // that name) would win over a name the user types.
  QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (edit) {
    edit->setObjectName(QStringLiteral("fileNameEdit"));
    edit->setText(proposedFile.fileName());
  }
  if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
        button->setObjectName(QStringLiteral("IDOK"));
      else if (box->buttonRole(button) == QDialogButtonBox::RejectRole)
        button->setObjectName(QStringLiteral("IDCANCEL"));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // The name typed wins over a file the list still shows selected.
  const QString typed = edit ? edit->text().trimmed() : QString();
  if (typed.isEmpty()) {
    chosen = dialog.selectedFiles().front().toStdString();
    return true;
  }
  QString path = QFileInfo(typed).isAbsolute() ? typed : dialog.directory().filePath(typed);
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
  chosen = path.toStdString();
  return true;
}

}  // namespace

bool CqemReportQtSaveQuestion(const std::string& proposed, const std::string& filter, std::string& chosen) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application) {
    chosen = proposed;
    return true;
  }
  bool accepted = false;
  const auto ask = [&] { accepted = RunDialog(proposed, filter, chosen); };
  if (QThread::currentThread() == application->thread()) {
    ask();
    return accepted;
  }
  if (!platform::ui::RunOnGuiThread(ask)) {
    // No GUI thread to show it on: nobody can be asked.
    chosen = proposed;
    return true;
  }
  return accepted;
}
