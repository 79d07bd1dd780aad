// Whole-file operations by name: delete, copy, move, folders and attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/file.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/internal/share_mode.h"
#include "platform/os/last_error.h"
#include "platform/os/replacement_file.h"

namespace {

namespace internal = platform::internal;

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Device and inode name the file itself, so share checks also match when it was opened through
// another path or hard link.
internal::FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Windows refuses to delete or overwrite a file with the read-only attribute.
bool ReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  // Negative when open failed; the destructor then has nothing to close, so callers can test fd
  // after construction.
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  // A copy would close the same number twice, and by then it might belong to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// A rename changes the folder, not the file, so the new name reaches the disk for sure only when
// the folder itself is synced.
bool SyncFolder(const std::string& folder) {
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.fd >= 0 && fsync(dir.fd) == 0;
}

// On false, errno is still that of the failed read or write, and CopyFileImpl reports it.
bool CopyBytes(int in, int out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      // write may take less than asked. If 65536 bytes were read and 40000 written, the next round
      // writes the remaining 25536 from there.
      done += put;
    }
  }
}

// Puts `from` in place of `to`; without `replace` an existing `to` fails with EEXIST, also on
// file systems that cannot rename without replacing (a hard link claims the name there).
int PlaceFile(const std::string& from, const std::string& to, bool replace) {
  if (replace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  // The kernel checks for an existing target and renames in one step, so a file that appears after
  // the caller's own check is not overwritten.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two mean the flag or the call is not supported, and lead to the link fallback. Anything
  // else, EEXIST included, is the real answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // Both names refer to the file at this point; dropping the old one completes the move.
  unlink(from.c_str());
  return 0;
}

// Copies `source` to `target` through a temporary file beside the target, so a reader never
// sees half a copy. Returns 0 or the Win32 error (already set as the last error).
DWORD CopyFileImpl(const std::string& source, const std::string& target, bool failIfExists) {
  Descriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (in.fd < 0) return internal::SetPathError(source, errno);
  struct stat from {};
  if (fstat(in.fd, &from) != 0) return platform::SetLastErrorFromErrno();
  // Opening a folder read-only succeeds on Linux, so it has to be refused here.
  if (S_ISDIR(from.st_mode)) return SetLastError(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED;
  // CopyFile reads with the others' consent: a handle that denies reading blocks it.
  if (internal::ShareConflicts(IdOf(from), internal::kRead,
                               internal::kRead | internal::kWrite | internal::kDelete))
    return SetLastError(ERROR_SHARING_VIOLATION), ERROR_SHARING_VIOLATION;

  struct stat to {};
  // These checks refuse early, before any data is copied, and choose the precise error. Existence
  // is decided again by PlaceFile at the end, because the target may appear during the copy.
  if (stat(target.c_str(), &to) == 0) {
    DWORD code = ERROR_SUCCESS;
    if (failIfExists)
      code = ERROR_FILE_EXISTS;
    else if (S_ISDIR(to.st_mode) || ReadOnlyFile(to))
      code = ERROR_ACCESS_DENIED;
    else if (to.st_dev == from.st_dev && to.st_ino == from.st_ino)
      code = ERROR_SHARING_VIOLATION;
    else if (internal::ShareConflicts(IdOf(to), internal::kWrite, 0))
      code = ERROR_SHARING_VIOLATION;
    if (code != ERROR_SUCCESS) return SetLastError(code), code;
  }

  // The target's one temporary file, held until the copy is in place (removed on failure).
  platform::ReplacementFile out;
  if (const int err = out.Open(target)) return internal::SetPathError(target, err);
  // Taken from the fstat made before the copy, so reading the source does not alter the access
  // time that is passed on.
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  int err = 0;
  // The order matters: writing would change the modification time, so the times are set after the
  // data, and fsync comes last so that contents and attributes are on disk before the target's
  // name points to them. The chain stops at the first failure, leaving its errno. The mask keeps
  // permission bits only: 0100644 becomes 0644.
  if (!CopyBytes(in.fd, out.Descriptor()) || fchmod(out.Descriptor(), from.st_mode & 07777) != 0 ||
      futimens(out.Descriptor(), times) != 0 || fsync(out.Descriptor()) != 0)
    err = errno;
  if (err == 0) err = PlaceFile(out.Path(), target, !failIfExists);
  if (err != 0)
    return err == EEXIST ? (SetLastError(ERROR_FILE_EXISTS), ERROR_FILE_EXISTS)
                         : internal::SetPathError(target, err);
  out.MarkPlaced();
  return ERROR_SUCCESS;
}

BOOL MoveFileImpl(const std::string& source, const std::string& target, DWORD flags) {
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat from {};
  // lstat does not follow a symbolic link, so moving a link concerns the link, not the file it
  // points to.
  if (lstat(source.c_str(), &from) != 0) return internal::SetPathError(source, errno), FALSE;
  // Renaming needs delete access to the source, and to a target it replaces.
  const unsigned all = internal::kRead | internal::kWrite | internal::kDelete;
  if (internal::ShareConflicts(IdOf(from), internal::kDelete, all))
    return Fail(ERROR_SHARING_VIOLATION);
  struct stat to {};
  // A dangling link also counts as an existing target here. If lstat fails, PlaceFile reports
  // whatever is wrong with the path.
  if (lstat(target.c_str(), &to) == 0) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(to.st_mode) || S_ISDIR(from.st_mode) || ReadOnlyFile(to))
      return Fail(ERROR_ACCESS_DENIED);
    if (internal::ShareConflicts(IdOf(to), internal::kDelete, all))
      return Fail(ERROR_SHARING_VIOLATION);
  }

  int err = PlaceFile(source, target, replace);
  // rename cannot cross file systems. The fallback is copy and delete, for which the caller must
  // have passed MOVEFILE_COPY_ALLOWED; folders are not copied.
  if (err == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(from.st_mode))
      return Fail(ERROR_NOT_SAME_DEVICE);
    const DWORD code = CopyFileImpl(source, target, !replace);
    // The copy says ERROR_FILE_EXISTS for a taken name, while a move answers ERROR_ALREADY_EXISTS,
    // as in the check above.
    if (code != ERROR_SUCCESS) return Fail(code == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : code);
    if (unlink(source.c_str()) != 0) {
      // Either moved or not at all: take the copy back rather than leave two files.
      const int saved = errno;
      unlink(target.c_str());
      return internal::SetPathError(source, saved), FALSE;
    }
    // Clears EXDEV, so the copied case passes the error checks below and still reaches the folder
    // sync.
    err = 0;
  }
  if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (err == EISDIR || err == ENOTEMPTY) return Fail(ERROR_ACCESS_DENIED);
  if (err != 0) return internal::SetPathError(target, err), FALSE;
  // Only the folder is left to flush for a copied file, since CopyFileImpl synced its contents
  // before placing it.
  if ((flags & MOVEFILE_WRITE_THROUGH) && !SyncFolder(internal::ParentFolder(target)))
    return platform::SetLastErrorFromErrno(), FALSE;
  return TRUE;
}

}  // namespace

BOOL DeleteFileA(LPCSTR lpFileName) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const std::string path = internal::NativePath(lpFileName);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return internal::SetPathError(path, errno), FALSE;
    // unlink looks at the folder's permissions, not the file's, so a 0444 file would be deleted
    // without this check.
    if (S_ISDIR(st.st_mode) || ReadOnlyFile(st)) return Fail(ERROR_ACCESS_DENIED);
    const unsigned all = internal::kRead | internal::kWrite | internal::kDelete;
    if (internal::ShareConflicts(IdOf(st), internal::kDelete, all))
      return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(path.c_str()) != 0) return internal::SetPathError(path, errno), FALSE;
    return TRUE;
  });
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpExistingFileName || !lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);
    return CopyFileImpl(internal::NativePath(lpExistingFileName),
                        internal::NativePath(lpNewFileName),
                        bFailIfExists != FALSE) == ERROR_SUCCESS;
  });
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) noexcept {
  // MOVEFILE_REPLACE_EXISTING is left out, so an existing target makes the move fail.
  return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Any other flag is refused instead of ignored, so a caller never gets TRUE for behaviour it
    // did not get.
    constexpr DWORD kKnown =
        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
    if (!lpExistingFileName || !lpNewFileName || (dwFlags & ~kKnown))
      return Fail(ERROR_INVALID_PARAMETER);
    return MoveFileImpl(internal::NativePath(lpExistingFileName),
                        internal::NativePath(lpNewFileName), dwFlags);
  });
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const std::string path = internal::NativePath(lpPathName);
    if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    // The process's umask narrows 0777; the security attributes are not used.
    if (mkdir(path.c_str(), 0777) == 0) return TRUE;
    // A plain file with that name gives EEXIST too, not only a folder.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
    return platform::SetLastErrorFromErrno(), FALSE;
  });
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const std::string path = internal::NativePath(lpPathName);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return internal::SetPathError(path, errno), FALSE;
    // Because of lstat, a symbolic link to a folder is not a folder here and is refused.
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (rmdir(path.c_str()) == 0) return TRUE;
    // POSIX allows either errno for a folder that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return internal::SetPathError(path, errno), FALSE;
  });
}

DWORD GetFileAttributesA(LPCSTR lpFileName) noexcept {
  return internal::Guarded<DWORD>(INVALID_FILE_ATTRIBUTES, [&]() -> DWORD {
    const std::string path = internal::NativePath(lpFileName);
    internal::FileFacts facts;
    // An empty path skips QueryFacts, so errno would be left over from some earlier call; ENOENT
    // is supplied in its place.
    if (path.empty() || !internal::QueryFacts(AT_FDCWD, path.c_str(), facts))
      return internal::SetPathError(path, path.empty() ? ENOENT : errno), INVALID_FILE_ATTRIBUTES;
    return facts.attributes;
  });
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const std::string path = internal::NativePath(lpFileName);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return internal::SetPathError(path, errno), FALSE;
    // Folders report success and stay unchanged.
    if (S_ISDIR(st.st_mode)) return TRUE;
    const mode_t mode = st.st_mode & 07777;
    // Only the read-only bit has an effect. Setting it turns 0664 into 0444; clearing it
    // afterwards gives 0644, because just the owner's write permission returns.
    const mode_t wanted =
        (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    // Skipping a chmod that changes nothing lets the call succeed for a file the process does not
    // own.
    if (wanted != mode && chmod(path.c_str(), wanted) != 0)
      return internal::SetPathError(path, errno), FALSE;
    return TRUE;
  });
}

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                          LPVOID lpFileInformation) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
      return Fail(ERROR_INVALID_PARAMETER);
    const std::string path = internal::NativePath(lpFileName);
    internal::FileFacts facts;
    if (path.empty() || !internal::QueryFacts(AT_FDCWD, path.c_str(), facts))
      return internal::SetPathError(path, path.empty() ? ENOENT : errno), FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    data->dwFileAttributes = facts.attributes;
    data->ftCreationTime = facts.creation;
    data->ftLastAccessTime = facts.lastAccess;
    data->ftLastWriteTime = facts.lastWrite;
    // A size of 5 GiB is 0x140000000: the high half is 1 and the low half 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(facts.size & 0xFFFFFFFFu);
    return TRUE;
  });
}
