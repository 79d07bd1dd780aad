// The open and save dialog on QFileDialog (Qt's own widgets, so scripts and tests reach it).
#include "platform/suite/ctl/file_dialog.h"

#include "platform/ui/qt/message_box.h"  // IDOK, IDCANCEL

#include <QFileDialog>
#include <QStringList>

// Runs a QFileDialog from the values the constructor stores and keeps the chosen path for
// GetPathName. No Qt dialog exists until DoModal, which builds a fresh one for each run and passes
// the filter through QtFilter. The path is written only on acceptance, so after a cancelled run it
// is still that of an earlier run, or empty.
CqemFileDialog::CqemFileDialog(bool open, const QString& defaultExtension, const QString& fileName,
                               DWORD flags, const QString& filter, QWidget* parent)
    : m_bOpen(open),
      m_defaultExtension(defaultExtension),
      m_fileName(fileName),
      m_dwFlags(flags),
      m_filter(filter),
      m_parent(parent) {}

QString CqemFileDialog::QtFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // The bound i + 1 drops a description without patterns: "A|*.a|B" gives three parts and yields
  // only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // the "||" that ends the list
    QString patterns = parts[i + 1];
    // Qt separates patterns by blanks; simplified() below removes the double ones that "*.a; *.b"
    // would leave.
    patterns.replace(';', ' ');
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
  }
  return out.join(QStringLiteral(";;"));
}

int CqemFileDialog::DoModal() {
  QFileDialog dialog(m_parent);
  dialog.setObjectName(QStringLiteral("qemFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt's option is the reverse of the flag: without the flag's bit an existing file is accepted
  // unasked.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_dwFlags & kQemOfnOverwritePrompt) == 0);
  if (!m_defaultExtension.isEmpty()) dialog.setDefaultSuffix(m_defaultExtension);
  if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
  const QString filter = QtFilter(m_filter);
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  m_path = dialog.selectedFiles().front();
  return IDOK;
}
