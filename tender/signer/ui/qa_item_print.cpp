// Printing a question catalogue through the question-catalogue tool.
#include <QDir>
#include <QFile>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/default_printer.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/outside_program.h"

// Prints a question catalogue by writing it into the print folder and starting an outside tool on
// it, without waiting for the tool. collectForPrint notes the written file in m_printFile, and the
// process's finished signal, connected here once, later leads to printCleanup, which removes that
// file and the folders left empty. The item thus has to live on, with a running event loop, until
// the tool has ended.
QAItemProxy::QAItemProxy(const tenmark::ContentEntry& entry)
    : FileItemProxy(entry), m_printProcess(new QProcess(this)) {
  connect(m_printProcess, &QProcess::finished, this, &QAItemProxy::printCleanup);
}

// Leaves both lists alone, because the tool does the printing itself and PrintJob has nothing to
// do for this item.
bool QAItemProxy::collectForPrint(ALock& operation, QStringList&, QStringList&) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  const QString target = pathInsideFolder(file.tempDir(), path());
  QByteArray bytes;
  if (target.isEmpty() || !file.readFile(&operation, path().toUtf8().constData(), bytes, false)) return true;
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) return true;
  out.close();
  // Noted before the start, since printCleanup knows the file only from here.
  m_printFile = QFileInfo(target);
  m_printProcess->setProgram(tenmark::outsideProgram("rulecheck.exe"));
  // The printer is the default one at this moment, so it must be set before the items are
  // collected. Its name is joined to "-p" in one argument: "Office 1" gives "-pOffice 1".
  m_printProcess->setArguments({QStringLiteral("-n"), QStringLiteral("-p") + tenmark::defaultPrinter(),
                                QStringLiteral("-xprint"), m_printFile.absoluteFilePath()});
  m_printProcess->start();
  return true;
}

void QAItemProxy::printCleanup() {
  // An empty path means there is nothing to remove; the reset at the end makes a repeated call
  // harmless.
  if (m_printFile.filePath().isEmpty()) return;
  QFile::remove(m_printFile.absoluteFilePath());
  // The folders the print file needed go again; the print folder itself stays.
  const QString stop = QDir(tenmark::TenMarkFile::instance().tempDir()).absolutePath();
  // Climbs from the file's folder towards the print folder. With /tmp/p as print folder and the
  // file in /tmp/p/a/b, it removes b, then a, and ends at /tmp/p, which does not start with
  // "/tmp/p/". A folder that still holds something, hidden entries included, ends the climb.
  QDir folder = m_printFile.absoluteDir();
  while (folder.absolutePath().startsWith(stop + '/') && folder.absolutePath() != stop &&
         folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString name = folder.dirName();
    // A folder is removed by name from its parent, so the step up comes first.
    if (!folder.cdUp() || !folder.rmdir(name)) break;
  }
  m_printFile = QFileInfo();
}
