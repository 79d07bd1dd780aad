/*
 * Writes bytes so that the target name refers either to the old content or to the complete new
 * one. writeBytesSafely clears leftovers, fills and flushes a temporary file, renames it and then
 * flushes the folder; the two serialising functions prepare the bytes in memory and hand them to
 * it.
 */
#include "tender/bidding/files/safe_write.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <QCoreApplication>
#include <QFile>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/os/descriptor_io.h"
#include "platform/gaeb/gaeb_model.h"

namespace tendrix {
namespace {

// The folder of the target flushed, so the rename survives a power cut.
void flushFolderOf(const std::string& target) {
  // The slash is kept, so "/bid.x84" gives "/" and not an empty name.
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  platform::SyncFolder(folder);
}

// Temporary files of this target left by writers that were killed: "<name>.<pid>.temp" whose
// process is gone. A live writer's file is left alone.
void removeStaleTemporaries(const std::string& target) {
  namespace fs = std::filesystem;
  // Collects failures instead of throwing: an unreadable folder just skips the loop.
  std::error_code error;
  const fs::path path(target);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = path.filename().string() + '.';
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // For "bid.x84.4711.temp" the prefix "bid.x84." takes 8 of 17 characters and ".temp" 5, which
    // leaves the four digits. The size test comes first so that the subtractions cannot wrap.
    if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 5, 5, ".temp") != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    // At most nine digits, so stol cannot overflow and the value fits a 32-bit process id.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    // Signal 0 sends nothing and only probes the process. Only ESRCH proves it gone; a process of
    // another user answers EPERM and keeps its file.
    if (owner != static_cast<pid_t>(QCoreApplication::applicationPid()) && ::kill(owner, 0) != 0 && errno == ESRCH) fs::remove(it->path(), error);
  }
}

}  // namespace

QString temporaryNameOf(const QString& target) {
  return target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
         QLatin1String(".temp");
}

int writeBytesSafely(std::string_view bytes, const QString& target) {
  if (target.isEmpty()) return ENOENT;
  const std::string path = QFile::encodeName(target).toStdString();
  const std::string temporary = QFile::encodeName(temporaryNameOf(target)).toStdString();
  removeStaleTemporaries(path);
  const int fd = platform::OpenForWriting(temporary, 0644);
  if (fd < 0) return errno;
  // The first failure is the one reported: later steps record theirs only while error is still 0.
  // The descriptor is closed in either case.
  int error = platform::WriteAll(fd, bytes) ? 0 : errno;
  if (error == 0 && !platform::SyncDescriptor(fd)) error = errno;
  if (!platform::CloseDescriptor(fd) && error == 0) error = errno;
  // Renamed over the old file, never removed first: until the rename the old bid stands.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    std::remove(temporary.c_str());
    return error;
  }
  // Follows the rename because it is the new directory entry that has to reach the disk.
  flushFolderOf(path);
  return 0;
}

bool writeXmlSafely(platform::gaeb::GXML_GAEB& document, const QString& target, int* osError) {
  std::string bytes;
  // Stays 0 when serialising fails, so false together with 0 tells the caller that no file was
  // touched and the reason is in the message list.
  if (osError) *osError = 0;
  if (!document.Serialize(bytes)) return false;
  const int error = writeBytesSafely(bytes, target);
  if (osError) *osError = error;
  return error == 0;
}

bool writeGaebSafely(platform::gaeb::GAEB_GAEB& model, const QString& target, int* osError) {
  std::string bytes;
  // Same contract as in writeXmlSafely: false with 0 means the model could not be serialised.
  if (osError) *osError = 0;
  if (!model.Serialize(bytes)) return false;
  const int error = writeBytesSafely(bytes, target);
  if (osError) *osError = error;
  return error == 0;
}

}  // namespace tendrix
