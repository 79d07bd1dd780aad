// The boundary guard of the certificate-store functions (Cert*, PFX*: FALSE or NULL plus the
// last error): no exception leaves them, and each fault is noted once (platform/os/fault.h).
#pragma once

#include <new>

#include "platform/os/fault.h"
#include "platform/os/last_error.h"

namespace platform::certstore {

// body's result. When body throws: the last error becomes ERROR_NOT_ENOUGH_MEMORY for
// std::bad_alloc and E_FAIL for anything else, and failure comes back.
template <class F>
auto Guarded(F&& body, decltype(body()) failure,
             platform::CallSite where = platform::CallSite::current()) noexcept
    -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(
        platform::Caught(where.function_name(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)));
  } catch (...) {
    SetLastError(platform::Caught(where.function_name(), static_cast<DWORD>(E_FAIL)));
  }
  return failure;
}

}  // namespace platform::certstore
