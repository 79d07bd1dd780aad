// The WOW64 answer: one native view.
#include "platform/os/process_info.h"

#include "platform/os/last_error.h"

BOOL IsWow64Process(HANDLE hProcess, LPBOOL Wow64Process) noexcept {
  if (!hProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Wow64Process) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *Wow64Process = FALSE;
  return TRUE;
}
