// Path cutting, error mapping and file facts shared by the file, find and path functions.
#include "platform/os/internal/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/file.h"

namespace platform::internal {

// A null name becomes an empty string, which FindFirstFileA refuses. Every backslash turns into a
// slash, so a Linux name that contains a backslash cannot be reached through here.
std::string NativePath(const char* name) {
  std::string path = name ? name : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

namespace {
// Stops at one character, so "/" and "//" both end as "/" and not as an empty path.
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}
}  // namespace

// "a/b/" gives "a", "a//b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string ParentFolder(std::string_view path) {
  path = WithoutTrailingSlashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(WithoutTrailingSlashes(path.substr(0, slash)));
}

// The result is a view into the caller's text and must not outlive it. "a/b/" gives "b"; "/" gives
// an empty view.
std::string_view LastComponent(std::string_view path) {
  path = WithoutTrailingSlashes(path);
  if (path == "/") return {};
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

DWORD SetPathError(const std::string& path, int err) {
  // ENOENT does not tell a missing file from a missing folder, so the parent is looked at. The
  // empty path is ruled out first, since its parent would come out as ".", which normally exists.
  if (err == ENOENT) {
    struct stat st {};
    const std::string folder = ParentFolder(path);
    const bool folderExists =
        !path.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const DWORD code = folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    SetLastError(code);
    return code;
  }
  if (err == ENOTDIR) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return ERROR_PATH_NOT_FOUND;
  }
  return SetLastErrorFromErrno(err);
}

DWORD AttributesFromMode(std::string_view name, unsigned mode) {
  DWORD attributes = 0;
  if (S_ISDIR(mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;  // read-only means nothing for folders
  } else if (!(mode & S_IWUSR)) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // "." is kept out by the length test and ".." by name; ".profile" is hidden.
  if (name.size() > 1 && name.front() == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is given only when no other attribute is set.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool QueryFacts(int folderFd, const char* name, FileFacts& facts, bool followLinks) {
  struct statx sx {};
  // An empty name describes folderFd itself. On failure facts stays untouched and errno is still
  // that of statx, which callers map.
  const int flags = (*name ? 0 : AT_EMPTY_PATH) | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  if (statx(folderFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  facts.attributes = AttributesFromMode(LastComponent(name), sx.stx_mode);
  facts.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  facts.lastAccess = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  facts.lastWrite = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  // Not every file system records a birth time; the last write is the closest stand-in.
  facts.creation = (sx.stx_mask & STATX_BTIME)
                       ? FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                       : facts.lastWrite;
  facts.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);  // as stat's st_dev
  facts.inode = sx.stx_ino;
  return true;
}

}  // namespace platform::internal
