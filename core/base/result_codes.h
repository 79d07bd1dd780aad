// The last-error status of a failed Win32 call; the result codes and the success test are the
// contract's (platform/contract/result_codes.h).
#pragma once

#include "platform/contract/result_codes.h"
#include "platform/os/types.h"

// The thread's last Win32 error as a status: a code from 1 to 0x7FFFFFFF comes back with the
// bits 0xEFFF0000 set; 0 and codes with the top bit set are returned unchanged.
[[nodiscard]] DWORD CqemLastErrorStatus() noexcept;

// The same mapping for a code the caller already holds.
[[nodiscard]] constexpr DWORD CqemWin32Status(DWORD code) noexcept {
  return (code >= 1 && code <= 0x7FFFFFFFu) ? (code | QEM_E_WIN32_BASE) : code;
}
