// Paths: separators, canonical forms and comparison; the temporary, current, Windows, system
// and shell folders with Windows' buffer rules.
//
// Every function accepts '\' and '/' and answers with '/'. Buffer rule of the DWORD/UINT
// functions below: when the text fits, it is copied with its NUL and the length without NUL is
// returned; when it does not, the buffer is left alone and the size needed including the NUL
// is returned. 0 means failure (last error set).
#pragma once

#include <string>
#include <string_view>

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif

#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_FONTS 0x0014
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILES 0x003E
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

namespace platform {

// '\' becomes '/'.
QEM_PLATFORM_API std::string NormalizeSeparators(std::string_view path);

// The absolute form with '.' and '..' resolved and symbolic links resolved as far as the path
// exists (the part that does not exist is resolved by its text); no trailing '/'. Empty for
// an empty path.
QEM_PLATFORM_API std::string CanonicalPath(std::string_view path);

// Whether two paths name the same file: their canonical paths are equal (case matters, as
// it does to the file system). Two empty paths are not the same file.
QEM_PLATFORM_API bool IsSamePath(std::string_view a, std::string_view b);

}  // namespace platform

// The temporary folder with a trailing '/': $TMPDIR, else /tmp.
QEM_PLATFORM_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) noexcept;
// A file name "<folder>/<up to 3 characters of prefix><hex number>.tmp". With uUnique 0 a
// number not in use is chosen and the empty file is created (mode 0600); otherwise the name
// is only formed. lpTempFileName takes MAX_PATH characters and may be lpPathName itself.
// Returns the number; 0 on failure: ERROR_DIRECTORY for a missing folder,
// ERROR_BUFFER_OVERFLOW when the name would not fit, ERROR_FILE_EXISTS when every number is
// taken.
QEM_PLATFORM_API UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                       LPSTR lpTempFileName) noexcept;
// The absolute form by text ('.' and '..' resolved, no file system access; a trailing '/'
// stays). *lpFilePart, when asked for, points at the last component in the buffer (null when
// the path ends with '/').
QEM_PLATFORM_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                        LPSTR* lpFilePart) noexcept;
// The canonical path of an existing file (realpath: absolute, links resolved), so that equal
// short paths mean the same file. Missing: ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a
// missing folder). Output may be the input buffer.
QEM_PLATFORM_API DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath,
                                         DWORD cchBuffer) noexcept;
// The current folder, without trailing '/' (except "/").
QEM_PLATFORM_API DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) noexcept;
QEM_PLATFORM_API BOOL SetCurrentDirectoryA(LPCSTR lpPathName) noexcept;
// The layer's Windows folder ($QEM_ROOT/windows) and its system folder (windows/system32),
// without trailing '/'; a first call with size 0 tells the size needed.
QEM_PLATFORM_API UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) noexcept;
QEM_PLATFORM_API UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) noexcept;

// Shell folders (without trailing '/') into a MAX_PATH buffer:
//   CSIDL_APPDATA          $XDG_CONFIG_HOME (~/.config)
//   CSIDL_LOCAL_APPDATA    $XDG_DATA_HOME (~/.local/share)
//   CSIDL_COMMON_APPDATA   $QEM_ROOT/ProgramData
//   CSIDL_PROGRAM_FILES    $QEM_ROOT/ProgramFiles
//   CSIDL_PERSONAL         $XDG_DOCUMENTS_DIR (~/Documents)
//   CSIDL_DESKTOPDIRECTORY $XDG_DESKTOP_DIR (~/Desktop)
//   CSIDL_TEMPLATES        $XDG_TEMPLATES_DIR (~/Templates)
//   CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_FONTS   the Windows folder, its system32 and Fonts
//   CSIDL_COMMON_PROGRAMS  $QEM_ROOT/ProgramData/Start Menu/Programs
//   CSIDL_COMMON_DESKTOPDIRECTORY  $QEM_ROOT/Users/Public/Desktop
//   CSIDL_PROFILES         $QEM_ROOT/Users; /home when QEM_ROOT is not set (the users' homes)
// CSIDL_FLAG_CREATE creates a missing folder. S_OK when the folder exists; S_FALSE (path
// still given) when it does not; E_INVALIDARG for another CSIDL (empty path).
QEM_PLATFORM_API HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                          LPSTR pszPath) noexcept;
// The same folder; FALSE when it does not exist and fCreate is FALSE, or the CSIDL is unknown.
QEM_PLATFORM_API BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl,
                                              BOOL fCreate) noexcept;
