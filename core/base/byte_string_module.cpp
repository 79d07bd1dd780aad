// CqemString's module members: the file and the folder of a loaded library or the program.
#include "core/base/byte_string.h"

#include "platform/os/last_error.h"
#include "platform/os/library.h"

DWORD CqemString::SetModuleFileName(HMODULE module) noexcept {
  // Measured by growing: a module path may be longer than MAX_PATH here.
  for (DWORD size = MAX_PATH; size <= 0x8000; size *= 2) {
    CqemString buffer;
    if (!CqemSucceeded(buffer.Allocate(size))) return QEM_E_MEMORY;
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameA(module, reinterpret_cast<LPSTR>(buffer.m_pData), size);
    if (length == 0) return CqemLastErrorStatus();
    if (length < size && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.SetLength(length);
      MoveFrom(buffer);
      return 1;
    }
  }
  return CqemWin32Status(ERROR_INSUFFICIENT_BUFFER);
}

DWORD CqemString::SetModuleDirectory(HMODULE module) noexcept {
  const DWORD rc = SetModuleFileName(module);
  if (rc != 1) return rc;
  for (DWORD i = m_dwLength; i > 0; --i) {
    if (m_pData[i - 1] == '\\' || m_pData[i - 1] == '/') {
      SetLength(i);
      break;
    }
  }
  return 1;
}
