// Library wrappers on the platform's LoadLibrary family, and the temporary folder.
#include "core/config/library_helpers.h"

#include "core/base/result_codes.h"
#include "platform/os/last_error.h"
#include "platform/os/path.h"
#include "platform/os/win_errors.h"

HMODULE CqemLoadLibrary(const char* fileName) noexcept { return LoadLibraryA(fileName); }

FARPROC CqemGetProcAddress(HMODULE module, const char* name) noexcept {
#ifndef QEM_CONNECTOR_BUILD
  // The kernel build calls through a pointer it keeps; the connector build calls directly.
  static FARPROC (*const getProcAddress)(HMODULE, LPCSTR) noexcept = &::GetProcAddress;
  return getProcAddress(module, name);
#else
  return ::GetProcAddress(module, name);
#endif
}

BOOL CqemFreeLibrary(HMODULE module) noexcept { return FreeLibrary(module); }

DWORD CqemGetTempPath(DWORD size, char* buffer) noexcept {
  const DWORD length = GetTempPathA(size, buffer);
  if (length == 0) return CqemLastErrorStatus();
  if (length >= size) {
    if (buffer && size) buffer[0] = '\0';
    return CqemWin32Status(ERROR_INSUFFICIENT_BUFFER);
  }
  return QEM_S_OK;
}
