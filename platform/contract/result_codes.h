// The suite's result codes and the one test of success, below every layer (header-only: the
// platform layer, the core, the kernel, the modules and the connector all include it).
//
// Success is "greater than 0" read as a signed 32-bit value: 1 and 0x21000001 both mean
// success, 0 and every 0xE... code failure. Test it with CqemSucceeded, never with "> 0" on the
// unsigned DWORD (which 0xE100FFFA also passes).
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD QEM_S_OK = 0x21000001u;
inline constexpr DWORD QEM_E_FAILURE = 0xE100F000u;          // general or kernel failure
inline constexpr DWORD QEM_E_NOT_SUPPORTED = 0xE100FFF0u;    // job, data item or module missing
inline constexpr DWORD QEM_E_NOT_INITIALIZED = 0xE100FFF1u;  // or not allowed for the job
inline constexpr DWORD QEM_E_MODULE_INCOMPLETE =
    0xE100FFF3u;  // module, entry point or value missing
inline constexpr DWORD QEM_E_NULL_POINTER = 0xE100FFF9u;
inline constexpr DWORD QEM_E_MEMORY = 0xE100FFFAu;
inline constexpr DWORD QEM_E_END_OF_SOURCE = 0xE100FFFBu;
inline constexpr DWORD QEM_E_INVALID_PARAMETER = 0xE100FFFCu;
inline constexpr DWORD QEM_E_BAD_HANDLE = 0xE100FFFEu;
inline constexpr DWORD QEM_E_EXCEPTION = 0xE100FFFFu;   // failure inside a file, time or conversion
inline constexpr DWORD QEM_E_WIN32_BASE = 0xEFFF0000u;  // OR a Win32 error code
inline constexpr DWORD QEM_E_CANCELLED = 0xE100FFF5u;   // the user gave up (also on a PIN pad)
inline constexpr DWORD QEM_E_TIMEOUT = 0xE100FFF6u;     // also a PIN pad's own timeout
// The kernel is inside a command of its own (one of its dialogs is open) and did not end.
inline constexpr DWORD QEM_E_KERNEL_BUSY = 0xE100F004u;

// A step the PIN pad took over: the kernel's PIN verification answers it when the user chose the
// PIN pad (the caller enters there, the session stays open), a signature request dialog when the
// card signed on the PIN pad already (the signing job then signs no second time).
inline constexpr DWORD QEM_S_PIN_PAD = 0x21000002u;

// The card's answers to a PIN or key job, from the card-OS modules through the kernel.
inline constexpr DWORD QEM_S_PIN_NOT_USED = 0x21000003u;
inline constexpr DWORD QEM_W_PIN_RETRIES = 0xA1000000u;  // OR the retries left
inline constexpr DWORD QEM_E_SC_CONDITIONS = 0xE1401000u;  // the key or PIN is not usable now
inline constexpr DWORD QEM_E_SC_WRONG_PIN = 0xE1401001u;
inline constexpr DWORD QEM_E_SC_BLOCKED = 0xE1401002u;

// True for a status that says success (1, 0x21000001, any value from 1 to 0x7FFFFFFF).
[[nodiscard]] constexpr bool CqemSucceeded(DWORD status) noexcept {
  return static_cast<LONG>(status) > 0;
}

[[nodiscard]] constexpr bool CqemFailed(DWORD status) noexcept { return !CqemSucceeded(status); }

// True for an error code (the top bit set, 0x8... to 0xF...); 0 is neither success nor an error
// code.
[[nodiscard]] constexpr bool CqemIsErrorCode(DWORD status) noexcept {
  return static_cast<LONG>(status) < 0;
}

// True for a warning (0x4... to 0x7...) or an error code: the roads that stop on a warning as on
// an error test this.
[[nodiscard]] constexpr bool CqemIsWarningOrError(DWORD status) noexcept {
  return (status & 0xC0000000u) != 0;
}

// A host or module call answered: the call itself went through (its HRESULT-like return is not
// negative) and the job's result word says success.
[[nodiscard]] constexpr bool CqemHostAnswered(DWORD call, LONG result) noexcept {
  return static_cast<LONG>(call) >= 0 && result > 0;
}
