// The suite's status words as the stand-ins of its components answer them, and the one test
// for success. The core library names the same values in core/base/result_codes.h (with
// CqemSucceeded); the platform layer cannot include core, so its components use these.
#pragma once

#include "platform/os/types.h"

namespace platform::suite {

inline constexpr DWORD kOk = 0x21000001u;
inline constexpr DWORD kNotSupported = 0xE100FFF0u;
inline constexpr DWORD kNotAllowed = 0xE100FFF1u;  // not initialised, or not allowed for the job
inline constexpr DWORD kNullArgument = 0xE100FFF9u;
inline constexpr DWORD kOutOfMemory = 0xE100FFFAu;
inline constexpr DWORD kEndOfSource = 0xE100FFFBu;
inline constexpr DWORD kBadInput = 0xE100FFFCu;
inline constexpr DWORD kFailure = 0xE100FFFFu;

// Success is "greater than 0" read as a signed 32-bit value: 1 and 0x21000001 succeed, 0 and
// every 0xE... code fail.
[[nodiscard]] constexpr bool Succeeded(DWORD status) noexcept {
  return static_cast<LONG>(status) > 0;
}

}  // namespace platform::suite
