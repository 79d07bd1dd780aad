// Snapshots, stamps, writer locks and atomic replacement of small state files.
#include "platform/os/internal/stored_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/os/descriptor_io.h"
#include "platform/os/last_error.h"

namespace platform::internal {
namespace {

// A write failure that errno does not name more precisely is a failed write, not "general".
DWORD WriteError(int err) {
  if (err == ENOENT) return ERROR_PATH_NOT_FOUND;  // the folder is missing
  const DWORD code = Win32ErrorFromErrno(err);
  return code == 31 ? ERROR_WRITE_FAULT : code;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DWORD ReadSnapshot(const std::string& path, std::string& content, FileStamp& stamp, UniqueFd& pin) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return Win32ErrorFromErrno(errno);
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return Win32ErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  content.clear();
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ERROR_READ_FAULT;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  stamp = StampOf(st);
  pin = std::move(fd);
  return ERROR_SUCCESS;
}

DWORD WriterLock::Acquire(const std::string& lockPath) {
  UniqueFd fd(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (fd.Get() < 0) return WriteError(errno);
  while (flock(fd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return WriteError(errno);
  }
  m_fd = std::move(fd);
  return ERROR_SUCCESS;
}

DWORD WriteAtomically(const std::string& path, const std::string& tempPath,
                      std::string_view content, FileStamp& stamp, UniqueFd& pin) {
  struct stat old {};
  const bool hadTarget = stat(path.c_str(), &old) == 0;
  UniqueFd fd(open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.Get() < 0) return WriteError(errno);
  const auto fail = [&](int err) {
    unlink(tempPath.c_str());
    return WriteError(err);
  };
  if (hadTarget && fchmod(fd.Get(), old.st_mode & 07777) != 0) return fail(errno);
  if (!WriteAll(fd.Get(), content)) return fail(errno);
  if (fsync(fd.Get()) != 0) return fail(errno);
  if (rename(tempPath.c_str(), path.c_str()) != 0) return fail(errno);
  // The rename is durable only once the folder is flushed; a failure here changes nothing for
  // readers, so it is not reported.
  UniqueFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) fsync(folder.Get());
  // Stamped after the rename, which may itself touch the inode's change time.
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return Win32ErrorFromErrno(errno);
  stamp = StampOf(st);
  pin = std::move(fd);
  return ERROR_SUCCESS;
}

std::string ResolveExisting(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

}  // namespace platform::internal
