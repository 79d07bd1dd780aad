// Tree removal through descriptors: openat with O_NOFOLLOW, so no link is ever entered.
#include "platform/os/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/internal/file_util.h"
#include "platform/os/last_error.h"
#include "platform/os/path.h"

namespace platform {
namespace {

// Removes parent/name; false when something stays.
bool RemoveAt(int parent, const char* name, const std::optional<unsigned>& owner) {
  struct stat st {};
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (owner && st.st_uid != *owner) return errno = EACCES, false;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent, name, 0) == 0 || errno == ENOENT;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  bool all = true;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!RemoveAt(fd, entry->d_name, owner)) all = false;
  }
  const int saved = errno;
  closedir(dir);
  if (!all) return errno = saved ? saved : EACCES, false;
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool RemoveTreeNoFollow(const std::string& path, std::optional<unsigned> owner) noexcept {
  return internal::Guarded<bool>(false, [&] {
    std::string native = NormalizeSeparators(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native.empty() || native == "/") return SetLastError(ERROR_ACCESS_DENIED), false;
    const auto slash = native.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name == "." || name == "..") return SetLastError(ERROR_INVALID_NAME), false;
    const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
      if (errno == ENOENT) return true;
      SetLastErrorFromErrno();
      return false;
    }
    errno = 0;
    const bool removed = RemoveAt(parent, name.c_str(), owner);
    const int saved = errno;
    close(parent);
    if (!removed) {
      errno = saved ? saved : EACCES;
      SetLastErrorFromErrno();
    }
    return removed;
  });
}

}  // namespace platform
