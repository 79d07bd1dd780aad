// System facts as Windows answers them: the version (NT 6.1 workstation), user and computer names.
//
// The layer reports the Windows family whose behaviour the suite was written against, so every
// caller takes the NT code paths (reader lock, smart-card service check).
#pragma once

#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

#define VER_NT_WORKSTATION 1u
#define VER_NT_DOMAIN_CONTROLLER 2u
#define VER_NT_SERVER 3u

#define VER_SUITE_ENTERPRISE 0x0002u
#define VER_SUITE_DATACENTER 0x0080u
#define VER_SUITE_SINGLEUSERTS 0x0100u
#define VER_SUITE_PERSONAL 0x0200u
#define VER_SUITE_BLADE 0x0400u

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

// The basic record (148 bytes) and the extended one (156 bytes).
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

// Fills the record whose dwOSVersionInfoSize is 148 or 156 (the extended fields only for 156):
// 6.1, build 7601, NT, "Service Pack 1", workstation, single-user terminal services.
// FALSE with ERROR_INSUFFICIENT_BUFFER for another size, ERROR_INVALID_PARAMETER for null.
QEM_PLATFORM_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) noexcept;

// The login name of the process's user. *pcbBuffer: the buffer's size in; the characters
// copied, terminating zero included, out. A buffer too small: FALSE, ERROR_INSUFFICIENT_BUFFER
// and the size needed (zero included) in *pcbBuffer.
QEM_PLATFORM_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) noexcept;

// The computer's name as a NetBIOS name: the host name up to its first '.', upper-case, at most
// MAX_COMPUTERNAME_LENGTH characters. *nSize: the buffer's size in; the length without the
// zero out. A buffer too small: FALSE, ERROR_BUFFER_OVERFLOW and the size needed (zero
// included) in *nSize.
QEM_PLATFORM_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) noexcept;

namespace platform {

// The running kernel's release (uname's release, "6.1.0-18-amd64"); "" when it cannot be read.
QEM_PLATFORM_API std::string KernelRelease();

}  // namespace platform
