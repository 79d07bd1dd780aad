// Descriptor writes, flushes and cuts over POSIX.
#include "platform/os/descriptor_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool WriteAll(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;  // no progress: a full device would have answered ENOSPC
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncDescriptor(int fd) noexcept { return fsync(fd) == 0; }

bool TruncateDescriptor(int fd, std::uint64_t length) noexcept {
  return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool SetDescriptorMode(int fd, unsigned mode) noexcept { return fchmod(fd, static_cast<mode_t>(mode)) == 0; }

int CreateNewFile(const std::string& path, unsigned mode) noexcept {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

int OpenForReading(const std::string& path, bool followLinks) noexcept {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
}

long ReadSome(int fd, void* buffer, std::size_t size) noexcept {
  ssize_t n = 0;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) noexcept {
  ssize_t n = 0;
  do {
    n = pread(fd, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

int OpenForWriting(const std::string& path, unsigned mode) noexcept {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool CloseDescriptor(int fd) noexcept { return close(fd) == 0; }

int LockFile(const std::string& path) noexcept {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool SyncFolder(const std::string& folder) noexcept {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

bool MayWrite(const std::string& path) noexcept { return access(path.c_str(), W_OK) == 0; }

}  // namespace platform
