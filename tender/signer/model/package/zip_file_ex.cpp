/*
 * Edits a zip package through a map from entry name to an archive and an index, so adding or
 * removing an entry changes the map and not the package. Opening fills the map from the package,
 * and new data goes to a second archive that is opened on the first addition. Undo and redo
 * exchange whole maps, whose copies share the reference-counted entries. Stripping copies what the
 * map names into a new archive, closes both old ones, moves the file into place and opens it
 * again. Methods that change this state hold one recursive mutex and may therefore call each
 * other; closeLocked, openLocked and openChanges leave the locking to their callers.
 */
#include "tender/signer/model/package/zip_file_ex.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMutexLocker>

#include <log4cxx/logger.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "tender/libs/util/file_util.h"
#include "tender/libs/util/progress.h"
#include "tender/signer/gui_util/progress_bar_monitor.h"
#include "tender/signer/model/window_services.h"

namespace tenmark {
namespace {

// Built on the first call. Static objects are destroyed in reverse order of completed
// construction, which is why the ZipFileEx constructor makes that first call itself.
log4cxx::LoggerPtr zipLog() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("zip");
  return logger;
}

constexpr const char* kChangesName = "changes.zip";
constexpr int kDefaultLevel = -1;

// Does nothing without a registered window, so a failed read then shows only in the log and in the
// caller's return value.
void showReadError(const char* name) {
  WindowServices* window = windowServices();
  if (!window) return;
  const QString shown = window->entryDisplayName(QString::fromUtf8(name));
  QMessageBox::critical(
      window->dialogParent(), QCoreApplication::translate("tmrk", "fatal error"),
      QCoreApplication::translate("tmrk",
                                  "errors reading entry :\n\n%1\n\nthe bidding file is probably damaged.\n"
                                  "Please use your backup copy.")
          .arg(shown),
      QMessageBox::Ok);
}

}  // namespace

// The logger is looked up here so that it outlives a ZipFileEx that is itself a static.
ZipFileEx::ZipFileEx()
    : m_primary(PELMO_NEW pelmo::ZipArchiveRef), m_changes(PELMO_NEW pelmo::ZipArchiveRef) {
  zipLog();
}

// Members go in reverse order of declaration: the maps and both stacks are released before the
// archives that their entries point to without owning.
ZipFileEx::~ZipFileEx() = default;

void ZipFileEx::setTempPath(const QString& folder) {
  QMutexLocker lock(&m_mutex);
  m_tempPath = folder;
}

QString ZipFileEx::tempPath() const { return m_tempPath; }

// The old package is closed even when the new path is null or cannot be opened, so a false result
// leaves nothing open and the map empty.
bool ZipFileEx::open(ALock*, const char* path) {
  QMutexLocker lock(&m_mutex);
  closeLocked();
  return path && openLocked(path);
}

bool ZipFileEx::openLocked(const std::string& path) {
  LOG4CXX_DEBUG(zipLog(), "open(" << path << ")");
  if (!m_primary->open(path, pelmo::ZipArchiveRef::kRead)) {
    LOG4CXX_WARN(zipLog(), "open() - could not open ZipArchive");
    return false;
  }
  // From the last index down, so that a name held twice ends bound to its first occurrence.
  for (int i = m_primary->getEntryCount() - 1; i >= 0; --i) {
    const char* name = m_primary->getEntryInfo(i, nullptr);
    if (name) m_entries[name] = pelmo::RefPtr<Entry>(PELMO_NEW Entry(m_primary.get(), i));
  }
  return true;
}

void ZipFileEx::close(ALock*) {
  QMutexLocker lock(&m_mutex);
  closeLocked();
}

// The entries hold plain archive pointers and indexes that mean nothing once the archives close,
// so the map and both stacks are emptied along with them.
void ZipFileEx::closeLocked() {
  LOG4CXX_DEBUG(zipLog(), "close()");
  m_primary->close();
  m_changes->close();
  m_pendingChanges = 0;
  m_entries.clear();
  m_undo.clear();
  m_redo.clear();
}

bool ZipFileEx::isOpen() {
  QMutexLocker lock(&m_mutex);
  return m_primary->getOpenMode() != 0;
}

std::string ZipFileEx::path() {
  QMutexLocker lock(&m_mutex);
  return m_primary->getFileName();
}

// The entry itself says which archive to read, so a replaced name yields its new data and an
// untouched one still comes from the package.
bool ZipFileEx::readFile(ALock*, const char* name, PelmoOutput_C sink) {
  QMutexLocker lock(&m_mutex);
  if (!name) return false;
  const auto found = m_entries.find(name);
  if (found == m_entries.end()) return false;
  const Entry& entry = *found->second;
  if (entry.archive->extract(sink.context, sink.functions, entry.index, nullptr, nullptr, nullptr)) return true;
  LOG4CXX_WARN(zipLog(), "readFile() - could not read " << name);
  showReadError(name);
  return false;
}

// "changes.zip" lives in this process's private folder; a link found there was not made by us
// and is removed rather than followed.
bool ZipFileEx::openChanges() {
  if (m_changes->getOpenMode() != 0) return true;
  const std::string file = (m_tempPath + QString::fromLatin1(kChangesName)).toLocal8Bit().toStdString();
  std::error_code error;
  // Looks at the link itself, not at what it points to. A missing file passes the check below and
  // is left to the open call.
  const std::filesystem::file_status found = std::filesystem::symlink_status(file, error);
  if (!error && std::filesystem::exists(found) && !std::filesystem::is_regular_file(found)) {
    LOG4CXX_WARN(zipLog(), "openChanges() - removing " << file << ", not a plain file");
    // Names only: a folder there is not emptied (unlink refused it too).
    if (std::filesystem::is_directory(found) || std::remove(file.c_str()) != 0) return false;
  }
  return m_changes->open(file, pelmo::ZipArchiveRef::kReadWrite);
}

void ZipFileEx::addFile(ALock*, const char* name, PelmoBuffer_C data, const DateTime& time) {
  QMutexLocker lock(&m_mutex);
  if (!name || m_primary->getOpenMode() == 0) return;
  if (!openChanges()) {
    LOG4CXX_WARN(zipLog(), "addFile() - could not open " << kChangesName);
    return;
  }
  // The count before the append is the index the new entry receives: with 3 entries at 0 to 2, the
  // next one lands at 3.
  const int index = m_changes->getEntryCount();
  if (!m_changes->addNewFileFromMemory(data.data, data.length, name, time, kDefaultLevel, nullptr)) return;
  // Comes after the append, so that a failed one leaves no undo step, and before the map changes,
  // so that the saved map is the earlier one.
  beginTransaction();
  m_entries[name] = pelmo::RefPtr<Entry>(PELMO_NEW Entry(m_changes.get(), index));
}

void ZipFileEx::removeFile(ALock*, const char* name) {
  QMutexLocker lock(&m_mutex);
  if (m_primary->getOpenMode() == 0) return;
  beginTransaction();
  if (name) m_entries.erase(name);
}

// The map and the counters are shared with the GUI thread's undo, so these take the mutex too.
bool ZipFileEx::exists(const char* name) {
  QMutexLocker lock(&m_mutex);
  return name && m_entries.count(name) != 0;
}

// Two additions followed by a flush make one step: the first finds the count at 0 and saves the
// map, the second only raises the count from 1 to 2. Callers already hold the mutex, which has to
// be recursive for this second lock.
void ZipFileEx::beginTransaction() {
  QMutexLocker lock(&m_mutex);
  if (m_pendingChanges == 0) m_undo.push_back(m_entries);
  ++m_pendingChanges;
}

void ZipFileEx::flush(ALock*) {
  QMutexLocker lock(&m_mutex);
  if (m_pendingChanges == 0) return;
  LOG4CXX_DEBUG(zipLog(), "flush()");
  m_changes->flush();
  m_pendingChanges = 0;
}

// With map A on the undo stack and B current, A becomes current and B goes to the redo stack; redo
// reverses this. Only maps move, so the data in both archives stays where it is.
bool ZipFileEx::undo(ALock*) {
  QMutexLocker lock(&m_mutex);
  if (m_undo.empty()) return false;
  m_redo.push_back(std::move(m_entries));
  m_entries = std::move(m_undo.back());
  m_undo.pop_back();
  return true;
}

bool ZipFileEx::redo(ALock*) {
  QMutexLocker lock(&m_mutex);
  if (m_redo.empty()) return false;
  m_undo.push_back(std::move(m_entries));
  m_entries = std::move(m_redo.back());
  m_redo.pop_back();
  return true;
}

bool ZipFileEx::stripToFile(ALock*, const char* target) {
  QMutexLocker lock(&m_mutex);
  if (!target) return false;
  LOG4CXX_DEBUG(zipLog(), "stripToFile(" << target << ")");
  // Built beside the target and moved onto it only when complete, so that a failed copy leaves
  // whatever stood at the target.
  const std::string building = std::string(target) + ".building~";
  pelmo::RefPtr<pelmo::ZipArchiveRef> out(PELMO_NEW pelmo::ZipArchiveRef);
  if (!out->open(building, pelmo::ZipArchiveRef::kCreate)) {
    LOG4CXX_ERROR(zipLog(), "strip() - could not open/create " << target << " - abort");
    return false;
  }
  // A first pass adds up the compressed sizes, giving the progress bar its range before any
  // copying starts.
  long long total = 0;
  for (const auto& [name, entry] : m_entries) {
    ZipEntryInfo info{};
    if (entry->archive->getEntryInfo(entry->index, &info)) total += info.compressedSize;
  }
  WindowServices* window = windowServices();
  bool copied = true;
  {
    // The range is an int, so a total above 2147483647 bytes is capped there instead of
    // overflowing. The enclosing block ends the monitor before the file is closed and moved.
    gui_util::ProgressBarMonitor monitor(window ? window->progressBar() : nullptr,
                                         static_cast<int>(std::min<long long>(total, INT32_MAX)));
    const ProgressHandle progress = pelmo::makeProgressHandle(&monitor);
    for (const auto& [name, entry] : m_entries) {
      ZipEntryInfo info{};
      entry->archive->getEntryInfo(entry->index, &info);
      LOG4CXX_TRACE(zipLog(), "stripToFile() - write file " << name << " (" << info.compressedSize << " bytes)");
      if (!out->copyEntry(*entry->archive, entry->index, nullptr, progress.context, progress.functions)) {
        LOG4CXX_ERROR(zipLog(), "stripToFile() - could not copy " << name);
        copied = false;
        break;
      }
    }
  }
  // The archive is closed before the move, so that its file is complete and no longer held open
  // when it takes the target name.
  out->close();
  if (copied && pelmo::FileUtil::moveFile(building.c_str(), target)) return true;
  std::remove(building.c_str());
  return false;
}

bool ZipFileEx::strip(ALock* operation) {
  QMutexLocker lock(&m_mutex);
  LOG4CXX_DEBUG(zipLog(), "strip()");
  const std::string packagePath = m_primary->getFileName();
  if (packagePath.empty()) return false;
  // For a package "a.zip" the data is written to "a.zip+.building~", moved to "a.zip+" and from
  // there onto "a.zip".
  const std::string temporary = packagePath + "+";
  if (!stripToFile(operation, temporary.c_str())) {
    LOG4CXX_ERROR(zipLog(), "strip() - failure");
    return false;
  }
  // Has to wait until the copy is done, since the copy reads both archives through the map, and
  // has to precede the move, which replaces the file that m_primary holds open.
  closeLocked();
  if (!pelmo::FileUtil::moveFile(temporary.c_str(), packagePath.c_str())) {
    LOG4CXX_ERROR(zipLog(), "strip() - could not rename '+' file back to " << packagePath);
    // The move failed, so the package is opened again from its own path, while the caller still
    // gets false.
    openLocked(packagePath);
    return false;
  }
  if (!openLocked(packagePath)) {
    LOG4CXX_WARN(zipLog(), "strip() - could not open " << packagePath);
    return false;
  }
  return true;
}

int ZipFileEx::pendingChanges() {
  QMutexLocker lock(&m_mutex);
  return m_pendingChanges;
}

bool ZipFileEx::canUndo() {
  QMutexLocker lock(&m_mutex);
  return !m_undo.empty() || m_pendingChanges > 0;
}

}  // namespace tenmark
