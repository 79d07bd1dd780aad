// The boundary guard of the Win32-shaped functions (FALSE, NULL or a count plus the last error,
// or the error itself): no exception leaves them, and each one is noted once (fault.h).
//
//   return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL { ... });
#pragma once


#include "platform/os/fault.h"
#include "platform/os/last_error.h"

namespace platform {

// body's result. When body throws: the last error becomes ERROR_NOT_ENOUGH_MEMORY for
// std::bad_alloc and ERROR_GEN_FAILURE for anything else, and failure comes back.
template <class R, class F>
R Guarded(R failure, F&& body,
          platform::CallSite where = platform::CallSite::current()) noexcept {
  try {
    return body();
  } catch (...) {
    SetLastError(CaughtWin32Error(where.function_name()));
  }
  return failure;
}

// For the functions that answer the Win32 error itself (the registry's): the same codes,
// returned instead of set.
template <class F>
LONG GuardedError(F&& body, platform::CallSite where = platform::CallSite::current()) noexcept {
  try {
    return body();
  } catch (...) {
    return static_cast<LONG>(CaughtWin32Error(where.function_name()));
  }
}

}  // namespace platform
