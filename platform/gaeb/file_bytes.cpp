// Whole-file reads and atomic writes of GAEB files.
#include "platform/gaeb/internal/file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/replacement_file.h"

namespace platform::gaeb::internal {

LoadResult LoadFile(const std::string& path, std::string& bytes, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return LoadResult::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return LoadResult::Failed;
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) {
    ::close(fd);
    return LoadResult::TooLarge;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return LoadResult::Failed;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return LoadResult::Loaded;
}

bool StoreFile(const std::string& path, std::string_view bytes, int& error) {
  platform::ReplacementFile file;
  if ((error = file.Open(path)) != 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.Descriptor(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return (error = file.Commit()) == 0;
}

}  // namespace platform::gaeb::internal
