// The registry: Win32 key and value functions over hives kept as .reg text files.
//
// Storage. HKEY_LOCAL_MACHINE lives in $QEM_ROOT/registry/hklm.reg (platform::RootDir()),
// HKEY_CURRENT_USER in $XDG_CONFIG_HOME/quillbox/hkcu.reg (platform::UserConfigDir()). Each file
// is a "Windows Registry Editor Version 5.00" file written in UTF-8 (strings as UTF-8 text,
// REG_EXPAND_SZ and REG_MULTI_SZ as hex(2)/hex(7) UTF-16LE bytes, as regedit writes them), so
// it can be read, edited and imported like any .reg file. A process loads a hive on first use and
// reloads it whenever the file changed, so it sees other processes' writes. Every write locks
// the hive (flock on "<hive>.lock"), reloads if needed, applies the change and replaces the file
// atomically (temp file, fsync, rename); a failed write leaves the file and the cached view as
// they were. A hive file that does not parse is served as far as it parses, but refuses writes
// (ERROR_BADDB) so that nothing in it is lost.
//
// Names. Key and value names compare without regard to case (ASCII and Latin-1 letters) and keep
// the case they were created with. '\' separates key names; '/' is an ordinary character.
// Subkeys enumerate in name order, values in the order they were created.
//
// Text. The "ANSI" code page is UTF-8: the A functions store and return REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ data as UTF-8 bytes; data that is not valid UTF-8 is refused with
// ERROR_NO_UNICODE_TRANSLATION (it could not be written to the file without loss). REG_SZ and
// REG_EXPAND_SZ are stored up to their first NUL, plus one NUL, whether or not the caller
// counted it. The W functions convert to and from UTF-16.
//
// HKEY_CLASSES_ROOT is the merged view of HKCU\Software\Classes over HKLM\Software\Classes: a
// read finds the user's key or value first, enumeration lists both. Every write through
// HKEY_CLASSES_ROOT (and every deletion) goes to HKLM\Software\Classes, the machine-wide
// registration that installers make; a user's own override is written through
// HKEY_CURRENT_USER\Software\Classes. HKEY_USERS and HKEY_CURRENT_CONFIG are not provided
// (ERROR_INVALID_HANDLE). There is one view: KEY_WOW64_32KEY/KEY_WOW64_64KEY are ignored,
// REG_OPTION_VOLATILE keys are stored like any other key.
//
// Handles. Opened keys are handle-table tokens (platform/os/handles.h) that name the key by its
// path: a handle whose key was deleted answers ERROR_KEY_DELETED. Every function returns a
// Win32 code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED for
// a write through a handle opened without the right, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ...)
// and never throws.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000005u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_EXECUTE 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// RegGetValue's type restrictions and options.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_SUBKEY_WOW6464KEY 0x00010000u
#define RRF_SUBKEY_WOW6432KEY 0x00020000u
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

#ifndef ERROR_DATATYPE_MISMATCH
#define ERROR_DATATYPE_MISMATCH 1629L
#endif
#ifndef ERROR_UNSUPPORTED_TYPE
#define ERROR_UNSUPPORTED_TYPE 1630L
#endif

// Opens an existing key. ERROR_FILE_NOT_FOUND when it is missing; an empty or null lpSubKey
// opens hKey itself anew. ERROR_BAD_PATHNAME for a name with an empty part ("a\\\\b", "\\a").
QEM_PLATFORM_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                    PHKEY phkResult) noexcept;
QEM_PLATFORM_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                    PHKEY phkResult) noexcept;
// Opens with full access (MAXIMUM_ALLOWED).
QEM_PLATFORM_API LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) noexcept;

// Opens or creates the key and any missing parents; *lpdwDisposition tells which
// (REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY). Key classes are not kept.
QEM_PLATFORM_API LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                      DWORD dwOptions, REGSAM samDesired,
                                      const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                      PHKEY phkResult, LPDWORD lpdwDisposition) noexcept;
QEM_PLATFORM_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                      DWORD dwOptions, REGSAM samDesired,
                                      const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                      PHKEY phkResult, LPDWORD lpdwDisposition) noexcept;
QEM_PLATFORM_API LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) noexcept;

// Closing a predefined key succeeds and does nothing; an unknown handle is ERROR_INVALID_HANDLE.
QEM_PLATFORM_API LONG RegCloseKey(HKEY hKey) noexcept;

// Reads a value (null or "" names the default value). With lpData null only *lpType and
// *lpcbData are filled; with a buffer too small, ERROR_MORE_DATA and *lpcbData receives the
// size needed. REG_SZ sizes count the terminating NUL.
QEM_PLATFORM_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                       LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) noexcept;
// As above with UTF-16 names; text data is returned as UTF-16 and sized in bytes.
QEM_PLATFORM_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                       LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) noexcept;

// Reads the default value of hKey\lpSubKey as text: an unset default reads as "" (size 1);
// ERROR_FILE_NOT_FOUND when the key is missing, ERROR_INVALID_DATA when the default is not text.
QEM_PLATFORM_API LONG RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData,
                                     PLONG lpcbData) noexcept;

// Reads a value of hKey\lpSubKey with type checks: ERROR_UNSUPPORTED_TYPE when the type is not
// among the RRF_RT_* flags, ERROR_DATATYPE_MISMATCH for REG_BINARY of the wrong size under
// RRF_RT_DWORD/RRF_RT_QWORD. REG_EXPAND_SZ is expanded (and reported as REG_SZ) unless
// RRF_NOEXPAND; asking for RRF_RT_REG_EXPAND_SZ alone without RRF_NOEXPAND is
// ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API LONG RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags,
                                   LPDWORD pdwType, PVOID pvData, LPDWORD pcbData) noexcept;

// Writes a value, replacing one of the same name (whatever its case). Needs KEY_SET_VALUE.
QEM_PLATFORM_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                     const BYTE* lpData, DWORD cbData) noexcept;
// As above; text data is UTF-16, cbData in bytes.
QEM_PLATFORM_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                     const BYTE* lpData, DWORD cbData) noexcept;

// ERROR_FILE_NOT_FOUND when the value does not exist.
QEM_PLATFORM_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) noexcept;

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some, as Windows does).
// An empty lpSubKey deletes hKey's own key; predefined keys cannot be deleted.
QEM_PLATFORM_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) noexcept;

// Deletes hKey\lpSubKey with everything below it; with lpSubKey null, empties hKey (its
// values and subkeys) and keeps the key.
QEM_PLATFORM_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) noexcept;

// Enumerates subkeys by index (name order). *lpcchName: buffer size in characters on entry,
// the name's length without NUL on return; ERROR_MORE_DATA when the name does not fit,
// ERROR_NO_MORE_ITEMS past the end.
QEM_PLATFORM_API LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                    LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                    LPFILETIME lpftLastWriteTime) noexcept;

// Enumerates values by index (creation order), name sizes as RegEnumKeyExA, data as
// RegQueryValueExA (ERROR_MORE_DATA and the needed size when lpData is too small).
QEM_PLATFORM_API LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                    LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                    LPBYTE lpData, LPDWORD lpcbData) noexcept;

// Counts and maximum lengths (names in characters without NUL, data in bytes); the last write
// time is the hive file's. Classes and security descriptors are empty.
QEM_PLATFORM_API LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass,
                                       LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                       LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                       LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                       LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                       LPFILETIME lpftLastWriteTime) noexcept;

// Every write is already on disk when it returns; this only checks the handle.
QEM_PLATFORM_API LONG RegFlushKey(HKEY hKey) noexcept;

// Replaces %NAME% by the environment variable NAME (exact name first, then any case);
// unknown names stay as written. Returns the characters needed including the NUL; when that
// exceeds nSize nothing is written. 0 with ERROR_INVALID_PARAMETER for a null source.
QEM_PLATFORM_API DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) noexcept;

namespace platform {

// Merges a .reg file (REGEDIT4 or version 5.00; UTF-8, or UTF-16LE with its byte-order mark):
// [KEY] creates, [-KEY] deletes a tree, "name"=- deletes a value; HKEY_CLASSES_ROOT sections
// go to HKLM\Software\Classes. The whole file is checked first: a malformed file changes
// nothing (false, ERROR_BADDB). Each hive is updated in one atomic write.
QEM_PLATFORM_API bool RegImportFile(const std::string& path) noexcept;

// Writes root\subkey and everything below it as a version 5.00 .reg file in UTF-8 (atomic
// replacement). root is a predefined or an opened key. false with the Win32 code as last
// error when the key is missing or the file cannot be written.
QEM_PLATFORM_API bool RegExportKey(HKEY root, const std::string& subkey,
                                   const std::string& path) noexcept;

// Forgets every cached hive, so the next call reads the files afresh (for tests).
QEM_PLATFORM_API void RegistryReset() noexcept;

}  // namespace platform
