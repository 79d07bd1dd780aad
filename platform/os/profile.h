// Profile (.ini) functions with Windows' rules, on files read fresh and replaced atomically.
//
// Files. A name without a folder ("qem.ini") lives in platform::WindowsDir(); a null name is
// win.ini there. '\' and '/' both separate folders ("Data\\qem0.ini"); a relative name with a
// folder is relative to the current directory. Every read sees the file as it is now (a cached
// parse is reused only while the file is unchanged), so other processes' writes are seen. Bytes
// are kept as they are: text is UTF-8, the "ANSI" code page here.
//
// Reading. Section and key names compare without regard to case; lines starting with ';' are
// comments; blanks around names and values do not count, in the file and in the names callers
// give (reads, writes and deletes alike, so "Trail " is the section [Trail]); a value in matching
// single or double quotes is returned without them. The first section and the first key of a
// name count.
//
// Writing. Each write locks the file (flock on ".<name>.lock" beside it), reads it afresh,
// changes only the lines concerned and replaces the file atomically (temp file, fsync, rename);
// comments, order, blank lines and line ends of the rest stay. A missing file is created, a
// missing folder is ERROR_PATH_NOT_FOUND. Names and values that would break the file's lines
// (line breaks anywhere, '=' in or ';'/'[' in front of a key, ']' in a section name) are
// refused with ERROR_INVALID_PARAMETER.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

// Copies the value of lpKeyName in lpAppName, or lpDefault (null: "", trailing blanks removed)
// when there is none; returns the characters copied without the NUL.
// lpAppName null: all section names; lpKeyName null: all key names of the section; both as
// NUL-separated lists ending in an extra NUL, the return counting all but the last NUL (a
// section that is missing or has no keys gives the default as a one-item list).
// Buffer full: a value is cut and NUL-terminated and nSize - 1 returned; a list's last name is
// cut, two NULs end it and nSize - 2 is returned. Last error: ERROR_FILE_NOT_FOUND when the
// default was used, ERROR_MORE_DATA when cut, else ERROR_SUCCESS.
QEM_PLATFORM_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                LPCSTR lpDefault, LPSTR lpReturnedString,
                                                DWORD nSize, LPCSTR lpFileName) noexcept;

// The value as a number: leading blanks, a sign, decimal digits or "0x" and hex digits, up to
// the first other character ("12abc" is 12, "abc" 0); nDefault when the key is missing or empty.
QEM_PLATFORM_API UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                            LPCSTR lpFileName) noexcept;

// The section's entries as "key=value" strings (comments left out, quotes kept), in the list
// form above; nSize - 2 when cut. 0 and an empty list for a missing section.
QEM_PLATFORM_API DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString,
                                                 DWORD nSize, LPCSTR lpFileName) noexcept;

// All section names, as GetPrivateProfileStringA with lpAppName null.
QEM_PLATFORM_API DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                                      LPCSTR lpFileName) noexcept;

// Sets lpKeyName=lpString in lpAppName. lpString null deletes the key, lpKeyName null deletes
// the whole section; all three null only flushes (nothing to do: writes are on disk). Deleting
// what is not there succeeds. FALSE plus last error on failure.
QEM_PLATFORM_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                 LPCSTR lpString, LPCSTR lpFileName) noexcept;

// Replaces the section's content with lpString, a list of "key=value" strings ending in an
// extra NUL; lpString null deletes the section.
QEM_PLATFORM_API BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString,
                                                  LPCSTR lpFileName) noexcept;

// The same on win.ini in the Windows folder.
QEM_PLATFORM_API DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                         LPSTR lpReturnedString, DWORD nSize) noexcept;
QEM_PLATFORM_API BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                          LPCSTR lpString) noexcept;
