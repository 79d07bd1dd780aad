// GetVersionExA, GetUserNameA and GetComputerNameA on POSIX: a fixed version, passwd and uname.
#include "platform/os/sysinfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"
#include "platform/os/last_error.h"

namespace {

std::string UserName() {
  std::vector<char> buffer(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found && found->pw_name && *found->pw_name) return found->pw_name;
  // A user without a passwd entry (containers): the login the environment names.
  const char* login = std::getenv("USER");
  return login ? login : "";
}

std::string NetbiosName() {
  utsname names{};
  if (uname(&names) != 0) return {};
  std::string name(names.nodename);
  name = name.substr(0, name.find('.'));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  return platform::UpperAsciiText(name);
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) noexcept {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = size;
  info.dwMajorVersion = 6;
  info.dwMinorVersion = 1;
  info.dwBuildNumber = 7601;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(info.szCSDVersion, "Service Pack 1");
  info.wServicePackMajor = 1;
  info.wSuiteMask = VER_SUITE_SINGLEUSERTS;
  info.wProductType = VER_NT_WORKSTATION;
  std::memcpy(lpVersionInformation, &info, size);
  return TRUE;
}

namespace {

// Copies a name by the buffer rules both calls share: *size in is the buffer's size; out, the
// characters copied (countZero: with the zero), or the size needed with tooSmall.
BOOL CopyName(const std::string& name, LPSTR buffer, LPDWORD size, bool countZero,
              DWORD tooSmall) noexcept {
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(tooSmall);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), needed);
  *size = countZero ? needed : needed - 1;
  return TRUE;
}

template <class Name>
BOOL AnswerName(Name&& name, LPSTR buffer, LPDWORD size, bool countZero, DWORD tooSmall) noexcept {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return CopyName(name(), buffer, size, countZero, tooSmall);
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return FALSE;
  }
}

}  // namespace

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) noexcept {
  return AnswerName(UserName, lpBuffer, pcbBuffer, true, ERROR_INSUFFICIENT_BUFFER);
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) noexcept {
  return AnswerName(NetbiosName, lpBuffer, nSize, false, ERROR_BUFFER_OVERFLOW);
}

namespace platform {

std::string KernelRelease() {
  utsname names{};
  return uname(&names) == 0 ? std::string(names.release) : std::string();
}

}  // namespace platform
