// The package lock: its file, the file server's clock it is stamped with, and the check at open.
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstdlib>
#include <string>

#include "platform/os/sysinfo.h"
#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/lock_file_info.h"
#include "tender/signer/model/package/tenmark_file.h"

namespace tenmark {
namespace {

// Guards a package against being opened twice with a small text file that holds a time, a user and
// a computer name. Writing the lock stamps it with the modification time of a probe file created
// beside it, and the check at open compares that stamp with the time of a new probe. Both times
// thus come from the file system that holds the package, so machines with differing clocks still
// agree. The steps share m_lockPath: once it is empty, writing does nothing.
constexpr const char* kLockTimeFormat = "yyyy-MM-ddTHH:mm:ss";
// A lock not refreshed for this long belongs to a process that has gone.
constexpr qint64 kFreshLockSeconds = 10;
constexpr int kProbeBytes = 100;

QByteArray userName() {
  char buffer[257] = {};
  DWORD size = sizeof buffer;
  return GetUserNameA(buffer, &size) ? QByteArray(buffer) : QByteArray();
}

QByteArray computerName() {
  char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof buffer;
  return GetComputerNameA(buffer, &size) ? QByteArray(buffer) : QByteArray();
}

}  // namespace

LockFileInfo LockFileInfo::read(const QString& lockPath) {
  LockFileInfo info;
  QFile file(lockPath);
  if (!file.open(QIODevice::ReadOnly)) return info;
  const QList<QByteArray> lines = file.readAll().split('\n');
  // A short or empty file gives null strings for the missing lines instead of an index out of
  // range; trimming also drops a carriage return.
  const auto line = [&](int i) { return i < lines.size() ? QString::fromLocal8Bit(lines[i]).trimmed() : QString(); };
  info.time = QDateTime::fromString(line(0), kLockTimeFormat);
  info.user = line(1);
  info.computer = line(2);
  return info;
}

QByteArray LockFileInfo::text(const QDateTime& time, const QByteArray& user, const QByteArray& computer) {
  const QByteArray stamp = time.isValid() ? time.toString(kLockTimeFormat).toLatin1() : QByteArray();
  return stamp + '\n' + user + '\n' + computer;
}

QDateTime TenMarkFile::fileSystemTime(const QString& lockPath) {
  const pelmo::ByteString lock(lockPath.toLocal8Bit().toStdString());
  const pelmo::ByteString probe = pelmo::FileUtil::stripExtension(lock.c_str()) + ".xxx";
  if (!pelmo::FileUtil::writeFile(pelmo::ByteString(std::string(kProbeBytes, 'A')), probe.c_str())) return {};
  // The time must be read before the probe is removed. A probe that could not be written has
  // already ended in an invalid time.
  const QDateTime time = QFileInfo(QString::fromLocal8Bit(probe.c_str())).lastModified();
  pelmo::FileUtil::removeFile(probe.c_str());
  return time;
}

bool TenMarkFile::checkLock(QString& error) {
  if (!pelmo::FileUtil::fileExists(m_lockPath.toLocal8Bit().constData())) return true;
  const LockFileInfo held = LockFileInfo::read(m_lockPath);
  const QDateTime now = fileSystemTime(m_lockPath);
  // Without two valid times the age is unknown, and the package may then be opened.
  if (!held.time.isValid() || !now.isValid()) return true;
  // The absolute difference lets a stamp 4 seconds ahead count as fresh just like one 4 seconds
  // old; at exactly 10 seconds the lock is stale.
  if (std::llabs(held.time.secsTo(now)) >= kFreshLockSeconds) return true;
  error = tr("File is currently being used by %1 on %2 and cannot be opened twice.").arg(held.user, held.computer);
  m_lockPath.clear();  // the lock is the other process's: closing leaves it alone
  return false;
}

void TenMarkFile::writeLockFile() {
  QMutexLocker lock(&packageMutex());
  if (m_lockPath.isEmpty()) return;
  const QByteArray text = LockFileInfo::text(fileSystemTime(m_lockPath), userName(), computerName());
  pelmo::FileUtil::writeFile(pelmo::ByteString(text.toStdString()),
                             m_lockPath.toLocal8Bit().constData());
}

}  // namespace tenmark
