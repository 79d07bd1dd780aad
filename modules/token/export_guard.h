// The one guard of a token module's exports, shared by the four modules.
#pragma once

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "platform/os/types.h"

namespace qem::token {

// Runs an export's body; a fault is noted once and answered QEM_E_EXCEPTION, in the result slot
// too when there is one.
template <class F>
DWORD Guarded(LONG* plResult, F&& body, const char* where = __builtin_FUNCTION()) noexcept {
  try {
    return body();
  } catch (...) {
    const DWORD status = qem::Caught(where, QEM_E_EXCEPTION);
    if (plResult) *plResult = static_cast<LONG>(status);
    return status;
  }
}

}  // namespace qem::token
