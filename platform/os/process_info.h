// What a process learns about itself: its pseudo handle and whether it runs under WOW64.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

// The pseudo handle that names the calling process, (HANDLE)-1 as on Windows. It needs no
// closing (it is not an entry of the handle table).
QEM_PLATFORM_API HANDLE GetCurrentProcess() noexcept;

// Whether a process is a 32-bit process on 64-bit Windows. Here every process is native and the
// registry has one view, so *Wow64Process is always FALSE and the call TRUE.
// Errors: ERROR_INVALID_HANDLE for a null process handle, ERROR_INVALID_PARAMETER for a null
// out pointer. Also reachable as GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process").
QEM_PLATFORM_API BOOL IsWow64Process(HANDLE hProcess, LPBOOL Wow64Process) noexcept;
