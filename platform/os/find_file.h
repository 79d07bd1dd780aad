// Listing a folder by a Windows wildcard pattern: FindFirstFileA, FindNextFileA, FindClose.
#pragma once

#include <string_view>

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];  // no short names here: always empty
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
using PWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// Starts a search for "folder/pattern" ('\' or '/'; a bare pattern searches the current
// folder). The pattern applies to the name part only, without regard to case: '*' any run,
// '?' one character (none at the end of a name or before a dot), "*.*" everything, a trailing
// ".*" or "." also names without extension ("a.pdf.*" finds "a.pdf"), "*." names without a
// dot. A pattern without wildcards finds exactly that name. "." and ".." are listed where the
// pattern matches them, except in "/". Entries come "." and ".." first, then by name without
// regard to case; the list is taken when the search starts.
// Fails with INVALID_HANDLE_VALUE: ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND for a missing folder, ERROR_INVALID_NAME for wildcards in the folder.
QEM_PLATFORM_API HANDLE FindFirstFileA(LPCSTR lpFileName,
                                       LPWIN32_FIND_DATAA lpFindFileData) noexcept;
// The next entry; FALSE with ERROR_NO_MORE_FILES after the last.
QEM_PLATFORM_API BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) noexcept;
// Ends a search; FALSE with ERROR_INVALID_HANDLE for anything but a search handle.
QEM_PLATFORM_API BOOL FindClose(HANDLE hFindFile) noexcept;

namespace platform {

// Whether a file name matches a Windows wildcard pattern, by the rules of FindFirstFileA.
QEM_PLATFORM_API bool WildcardMatch(std::string_view pattern, std::string_view name) noexcept;

}  // namespace platform
