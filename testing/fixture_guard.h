// The guard of the test modules' exported job calls: no exception crosses them, and the status
// goes to *plResult as well as to the return value, as the job interface has it.
#pragma once

#include "core/base/result_codes.h"
#include "platform/os/types.h"

namespace qem::testing {

template <class F>
DWORD FixtureGuard(LONG* plResult, F&& body) noexcept {
  DWORD status = QEM_E_EXCEPTION;
  try {
    status = body();
  } catch (...) {}
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

}  // namespace qem::testing
