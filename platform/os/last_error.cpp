// Thread-local last error and the errno translation used by every platform function.
#include "platform/os/last_error.h"

#include <cerrno>

namespace {
// Each thread has its own last error, starting at ERROR_SUCCESS and changed only through
// SetLastError. A stateless switch translates errno values, and the SetLastErrorFromErrno
// overloads store its result in that slot and return it.
thread_local DWORD t_lastError = ERROR_SUCCESS;
constexpr DWORD kGenFailure = 31;
}  // namespace

DWORD GetLastError() noexcept { return t_lastError; }
void SetLastError(DWORD code) noexcept { t_lastError = code; }

namespace platform {

DWORD Win32ErrorFromErrno(int err) noexcept {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    // ENOENT does not tell a missing file from a missing folder on the way to it, so both give
    // ERROR_FILE_NOT_FOUND.
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
      return ERROR_BUSY;
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOSYS:
      return ERROR_CALL_NOT_IMPLEMENTED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case EIO:
      return ERROR_READ_FAULT;
    // On Linux ENOTSUP has the same value, so a separate case for it would not compile.
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case EILSEQ:
      return ERROR_NO_UNICODE_TRANSLATION;
    case ELOOP:
      return ERROR_BAD_PATHNAME;
    case EXDEV:
      return ERROR_NOT_SUPPORTED;
    // An unlisted errno such as EAGAIN becomes 31, so only 0 yields ERROR_SUCCESS.
    default:
      return kGenFailure;
  }
}

DWORD SetLastErrorFromErrno(int err) noexcept {
  const DWORD code = Win32ErrorFromErrno(err);
  SetLastError(code);
  return code;
}

// Call this straight after the failing call, because a library call in between may overwrite
// errno.
DWORD SetLastErrorFromErrno() noexcept { return SetLastErrorFromErrno(errno); }

}  // namespace platform
