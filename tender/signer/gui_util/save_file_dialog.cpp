// The save dialog: QFileDialog, asked to confirm an overwrite and to add the default suffix.
#include "tender/signer/gui_util/save_file_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QFileInfo>
#include <QStringList>

namespace gui_util {

QString filterPattern(const QString& entry) {
  const qsizetype open = entry.indexOf('(');
  const qsizetype close = open < 0 ? -1 : entry.indexOf(')', open);
  if (open < 0 || close < 0) return entry;
  return entry.mid(open + 1, close - open - 1);
}

QString getSaveFileName(const QString& startPath, const QString& filter, QWidget* parent,
                        const char* /*objectName*/, const QString& caption,
                        QString* selectedFilter) {
  QFileDialog dialog(parent, caption);
  dialog.setObjectName("getSaveFileName");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList entries = filter.split(";;");
  dialog.setNameFilters(entries);
  // The first pattern with an extension decides the suffix added to a name typed without one.
  for (const QString& entry : entries) {
    const QString pattern = filterPattern(entry).trimmed();
    if (pattern.isEmpty()) continue;
    const QString first = pattern.section(' ', 0, 0);
    const qsizetype dot = first.lastIndexOf('.');
    if (dot >= 0 && !first.mid(dot + 1).contains('*')) dialog.setDefaultSuffix(first.mid(dot + 1));
    break;
  }
  if (!startPath.isEmpty()) {
    const QFileInfo start(QString(startPath).replace('\\', '/'));
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  // Qt's own dialog (no native one on this desktop): its buttons by the names tests press.
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
    if (QPushButton* save = buttons->button(QDialogButtonBox::Save)) save->setObjectName("IDOK");
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
      cancel->setObjectName("IDCANCEL");
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
  return dialog.selectedFiles().first();
}

}  // namespace gui_util
