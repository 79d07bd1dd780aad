// Saving the package: in place, under another path, and the contract package.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QAbstractButton>

#include <log4cxx/logger.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tender/libs/util/date_time.h"
#include "tender/libs/util/file_util.h"
#include "tender/libs/zip/zip_archive_ref.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/model/window_services.h"

namespace tenmark {
namespace {

// Writes the open package back in place, to another path, or as a new contract package holding
// chosen entries. Saving with a parent window runs a dialog loop that goes on until a file is in
// place or the user cancels, and then makes sure the archive is open on the result. Saving to a
// path applies pending modifications first and asks nothing. The contract is filled entry by entry
// from the open archive, while the package mutex is held, and takes its final name at the end.
log4cxx::LoggerPtr saveLog() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("package");
  return logger;
}

constexpr int kWaitCursor = 3;

// The busy display belongs to the main window's status bar; without a window there is none.
std::unique_ptr<gui_util::BusyScope> busyOnWindow(const QString& text) {
  return windowServices() ? std::make_unique<gui_util::BusyScope>(text, kWaitCursor) : nullptr;
}

// Receives the bytes of an entry as the archive reads it; the context is the QByteArray to fill,
// and an empty or null piece adds nothing.
void appendBytes(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<QByteArray*>(context)->append(data, length);
}
// The first slot holds the append function and the other three stay null. The table is constant
// and shared, because the target array travels separately as the context.
const void* const kAppendSink[] = {reinterpret_cast<const void*>(&appendBytes), nullptr, nullptr, nullptr};

bool renameOnto(const QString& from, const QString& to) {
  return pelmo::FileUtil::moveFile(from.toLocal8Bit().constData(), to.toLocal8Bit().constData());
}

}  // namespace

bool TenMarkFile::strip(ALock* operation, QWidget* parent) {
  LOG4CXX_DEBUG(saveLog(), "strip()");
  const auto busy = busyOnWindow(tr("Saving"));
  // Without a parent no question can be asked, so the result of a single attempt goes straight
  // back to the caller.
  if (!parent) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    return m_archive->strip(operation);
  }
  const QString package = archivePath();
  // The new package is looked for under the package's full path with a plus sign added, as in
  // D.tenmark+. The loop below renames or removes that file.
  const QString plus = QFileInfo(package).absoluteFilePath() + "+";
  QString chosen;
  const QString head = tr("Error saving file\n%1").arg(QFileInfo(package).fileName());
  const QString caption = QCoreApplication::applicationName();
  bool ok = m_archive->strip(operation);
  while (!ok) {
    // Looked up anew in each round, since a failed attempt may leave the package in place or gone.
    // Only when it is still there does the box offer Cancel, as giving up then keeps the old file.
    const bool present = QFileInfo::exists(package);
    QMessageBox box(present ? QMessageBox::Warning : QMessageBox::Critical, caption,
                    head + "\n\n" +
                        (present ? tr("The file may be write-protected.") : tr("The file may be accessed\nby another process.")),
                    present ? QMessageBox::Retry | QMessageBox::Yes | QMessageBox::Cancel
                            : QMessageBox::Retry | QMessageBox::Yes,
                    parent);
    box.button(QMessageBox::Retry)->setText(tr("&Retry"));
    box.button(QMessageBox::Yes)->setText(tr("Save &As..."));
    if (present) {
      box.button(QMessageBox::Cancel)->setText(tr("&Cancel"));
      box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setDefaultButton(QMessageBox::Retry);
    const int answer = box.exec();
    if (present && answer == QMessageBox::Cancel) {
      // Cancelling drops the unfinished new file and leaves the archive as it is, so a later call
      // can try again.
      QFile::remove(plus);
      return false;
    }
    if (answer == QMessageBox::Yes) {
      const QFileInfo info(package);
      // The proposal puts 14 digits of the current time before the suffix, so a.b.tenmark becomes
      // a.b_ plus the digits plus .tenmark; completeBaseName keeps the inner dot.
      const QString proposal = info.absolutePath() + "/" + info.completeBaseName() + "_" +
                               QDateTime::currentDateTime().toString("yyyyMMddhhmmss") + "." + info.suffix();
      const QString file = gui_util::getSaveFileName(
          proposal, QCoreApplication::translate("tmrk", "ten-mark files (*.tenmark)"), parent, nullptr, caption);
      // Leaving the file dialog without a name keeps ok false, and the question comes again.
      if (!file.isEmpty()) {
        chosen = QFileInfo(file).absoluteFilePath();
        ok = renameOnto(plus, chosen);
      }
    } else if (answer == QMessageBox::Retry) {
      // With the package still there the save is repeated from the start. With the package gone,
      // the new file is already written and needs just its name.
      ok = present ? m_archive->strip(operation) : renameOnto(plus, package);
    }
  }
  // The main window opens the saved file again (the chosen one after Save As).
  const QString target = !chosen.isEmpty() && QFileInfo::exists(chosen) ? chosen : package;
  // Reopening is needed when the archive was left closed or the result lies under another name. A
  // failure here is logged, and the save still counts as done.
  if (!m_archive->isOpen() || target != package) {
    QString error;
    if (!open(operation, target.toLocal8Bit().constData(), error))
      LOG4CXX_WARN(saveLog(), "strip() - could not open " << target.toStdString() << ": " << error.toStdString());
  }
  QCoreApplication::processEvents();
  return true;
}

bool TenMarkFile::saveToFile(ALock* operation, const char* path) {
  LOG4CXX_DEBUG(saveLog(), "saveToFile(" << (path ? path : "") << ")");
  if (!path) return false;
  // Must come before both branches, so that saving in place and saving to another path write the
  // same pending changes.
  applyModifications(operation);
  const std::string package = m_archive->path();
  if (pelmo::FileUtil::samePath(path, package.c_str())) return m_archive->strip(operation);
  return m_archive->stripToFile(operation, path);
}

bool TenMarkFile::saveContract(ALock* operation, const QByteArray& target, const QStringList& entries,
                               const QByteArray& contentXml, const QByteArray* recipientList) {
  QMutexLocker lock(&packageMutex());
  LOG4CXX_DEBUG(saveLog(), "saveContract(" << target.toStdString() << ")");
  const auto busy = busyOnWindow(tr("Writing contract package"));
  const std::string package = m_archive->path();
  // The contract may not overwrite the package it is read from. The plain comparison catches the
  // same text, samePath other spellings of the same file.
  if (!m_archive->isOpen() || target.isEmpty() || target.toStdString() == package ||
      pelmo::FileUtil::samePath(target.constData(), package.c_str()))
    return false;
  // Built beside the target and renamed onto it only when whole.
  const std::string building = target.toStdString() + ".building~";
  bool written = false;
  {
    pelmo::RefPtr<pelmo::ZipArchiveRef> contract(PELMO_NEW pelmo::ZipArchiveRef);
    if (!contract->open(building, pelmo::ZipArchiveRef::kCreate)) return false;
    written = true;
    // Taken once, so the entries of one contract carry the same time.
    const DateTime now = pelmo::DateTimeOps::now();
    for (const QString& name : entries) {
      const QByteArray entry = name.toUtf8();
      QByteArray bytes;
      // The recipient list comes fresh from the caller when it gives one, else as stored.
      if (recipientList && name == QLatin1String("signature/recipient.dat")) {
        bytes = *recipientList;
      } else if (!m_archive->readFile(operation, entry.constData(), PelmoOutput_C{&bytes, kAppendSink})) {
        LOG4CXX_DEBUG(saveLog(), "error reading file " << entry.toStdString());
        // An entry that cannot be read is left out and the rest goes on, whereas one that cannot
        // be added ends the whole contract.
        continue;
      }
      if (!contract->addNewFileFromMemory(bytes.constData(), static_cast<unsigned>(bytes.size()), entry.constData(),
                                          now, -1, nullptr)) {
        LOG4CXX_WARN(saveLog(), "saveContract() - could not add " << entry.toStdString());
        written = false;
        break;
      }
    }
    // The key table goes in last, and the short circuit skips it when an entry has already failed.
    written = written && contract->addNewFileFromMemory(contentXml.constData(), static_cast<unsigned>(contentXml.size()),
                                                        "content.xml", now, -1, nullptr);
    // Closed before the rename below, so that the file that gets the target's name is finished and
    // no longer held open here.
    contract->close();
  }
  if (written && pelmo::FileUtil::moveFile(building.c_str(), target.constData())) return true;
  // Reached when building or renaming failed; the partial file goes.
  std::remove(building.c_str());
  return false;
}

}  // namespace tenmark
