// Faults caught inside the platform layer: each leaves one line on standard error.
//
// The layer sits below the suite's debug log, so it cannot write there; a caught exception
// still leaves a trace instead of vanishing.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// The calling function's name as a default argument, for the guards. Built on the compilers'
// builtin: clang 14 with this libstdc++ has no std::source_location.
struct CallSite {
  const char* function;
  static constexpr CallSite current(const char* function = __builtin_FUNCTION()) noexcept {
    return CallSite{function};
  }
  constexpr const char* function_name() const noexcept { return function; }
};

// Only inside a catch block: writes "quillbox: <where>: <what>" for the exception in flight
// (its what() text, "out of memory", or "unknown exception") to standard error. Allocates
// nothing; never throws.
QEM_PLATFORM_API void NoteCaught(const char* where) noexcept;

// NoteCaught, then the answer the caller gives for the fault:
//   catch (...) { return platform::Caught(__func__, FALSE); }
template <class T>
T Caught(const char* where, T answer) noexcept {
  NoteCaught(where);
  return answer;
}

// Only inside a catch block: notes the exception in flight and answers the Win32 error of the
// Win32-shaped functions for it: ERROR_NOT_ENOUGH_MEMORY for std::bad_alloc, ERROR_GEN_FAILURE
// for anything else.
QEM_PLATFORM_API DWORD CaughtWin32Error(const char* where) noexcept;

}  // namespace platform
