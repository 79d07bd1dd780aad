// Version records of our binaries, read from the file without loading it, and the Win32 version calls.
//
// The build puts a record into the ELF section ".qemver" of every library, module and program:
// "QEMVER1\n" followed by "Key=Value\n" lines (FileVersion, ProductVersion, CompanyName,
// ProductName, FileDescription, InternalName). The reader parses the ELF file itself (32- and
// 64-bit, little endian) and never reads outside the file or trusts an offset it has not checked.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu

// The fixed part of a version block, as VerQueryValueA(block, "\\") answers it.
// dwFileOS and dwFileType are 0 (unknown): the record does not say, and nobody asks.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// Size of the version block of the file; *lpdwHandle (optional) is set to 0.
// A file without a version record answers 0 with: ERROR_FILE_NOT_FOUND (or the error of opening it),
// ERROR_BAD_FORMAT when it is not an ELF file of ours (not ELF, big endian, or its headers point
// outside the file), ERROR_RESOURCE_TYPE_NOT_FOUND (1813) when it is ELF but carries no record.
QEM_PLATFORM_API DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) noexcept;

// Fills lpData with the version block (dwHandle is ignored). Unlike Windows, a buffer smaller than
// GetFileVersionInfoSizeA's answer is refused (FALSE, ERROR_INSUFFICIENT_BUFFER) instead of being
// filled with a cut block. Other errors as GetFileVersionInfoSizeA.
QEM_PLATFORM_API BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                          LPVOID lpData) noexcept;

// Points into the block:
//   "\\"                            the VS_FIXEDFILEINFO (versions parsed from the dotted texts)
//   "\\StringFileInfo\\<block>\\Key" the value as a zero-terminated text; *puLen counts its
//                                   characters including the zero. Any language/code page block
//                                   is accepted, keys compare without case.
//   "\\VarFileInfo\\Translation"    one WORD pair: language 0x0407, code page 0x04B0 (1200)
// FALSE with *puLen 0 for anything else (ERROR_RESOURCE_TYPE_NOT_FOUND) or a block that is not
// ours (ERROR_INVALID_PARAMETER).
QEM_PLATFORM_API BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer,
                                     UINT* puLen) noexcept;

namespace platform {

struct VersionRecord {
  std::map<std::string, std::string> values;  // "FileVersion" -> "4.0.0.0", ...
};

// The record of the file; nullopt when the file cannot be read, is not a well-formed little endian
// ELF file, or has no ".qemver" section starting with "QEMVER1\n".
QEM_PLATFORM_API std::optional<VersionRecord> ReadVersionRecord(const std::string& path) noexcept;

}  // namespace platform
