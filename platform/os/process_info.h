// Whether the process runs under WOW64; the process's pseudo handle is in process.h.
#pragma once

#include "platform/os/export.h"
#include "platform/os/process.h"
#include "platform/os/types.h"

// Whether a process is a 32-bit process on 64-bit Windows. Here every process is native and the
// registry has one view, so *Wow64Process is always FALSE and the call TRUE.
// Errors: ERROR_INVALID_HANDLE for a null process handle, ERROR_INVALID_PARAMETER for a null
// out pointer. Also reachable as GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process").
QEM_PLATFORM_API BOOL IsWow64Process(HANDLE hProcess, LPBOOL Wow64Process) noexcept;
