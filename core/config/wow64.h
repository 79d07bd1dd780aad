// Whether the process is a 32-bit process on 64-bit Windows (registry views depend on it).
#pragma once

#include "platform/os/types.h"

// IsWow64Process, looked up once in the loaded "kernel32" module, for the current process:
// nonzero under WOW64; 0 when not, when the function does not exist or when the call fails.
BOOL CqemIsWow64() noexcept;
