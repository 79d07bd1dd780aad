// The thread's last Win32 error, and the one mapping from errno to Win32 codes.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

QEM_PLATFORM_API DWORD GetLastError() noexcept;
QEM_PLATFORM_API void SetLastError(DWORD code) noexcept;

namespace platform {

// The Win32 code for an errno value (ENOENT -> 2, EACCES -> 5, EEXIST -> 80, ...);
// values without a counterpart map to ERROR_GEN_FAILURE (31).
QEM_PLATFORM_API DWORD Win32ErrorFromErrno(int err) noexcept;

// Sets the last error from errno (or from the value given) and returns it.
QEM_PLATFORM_API DWORD SetLastErrorFromErrno() noexcept;
QEM_PLATFORM_API DWORD SetLastErrorFromErrno(int err) noexcept;

}  // namespace platform
