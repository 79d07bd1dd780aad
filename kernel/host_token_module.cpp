// The token interface's slots; routing to the token modules follows with the token entries.
#include "kernel/host_token_module.h"

#include "core/base/result_codes.h"
#include "kernel/internal/host_slots.h"

namespace {

using qem::kernel::StoreResult;

// No token entry exists yet, so every token handle is unknown.
DWORD TokenRouting(LONG lJob) noexcept { return lJob ? QEM_E_BAD_HANDLE : QEM_E_INVALID_PARAMETER; }

DWORD TokenSetJob(VARIANT, LONG, LONG*, LONG*) { return 0; }
DWORD TokenDoJob(LONG, VARIANT, LONG, LONG*) { return 0; }
DWORD TokenCloseJob(LONG, LONG, LONG*) { return 0; }

DWORD TokenSetData(LONG lJob, VARIANT, VARIANT, LONG, LONG* plResult) {
  StoreResult(plResult, TokenRouting(lJob));
  return 0;
}

DWORD TokenGetData(LONG lJob, VARIANT, LONG, VARIANT*, LONG* plResult) {
  StoreResult(plResult, TokenRouting(lJob));
  return 0;
}

}  // namespace

CqemHostTokenModule::CqemHostTokenModule() noexcept {
  initialize = qem::kernel::HostInitializeNotSupported;
  finalize = qem::kernel::HostFinalizeNotSupported;
  SetJob = TokenSetJob;
  DoJob = TokenDoJob;
  CloseJob = TokenCloseJob;
  SetData = TokenSetData;
  GetData = TokenGetData;
  m_bLoaded = 1;
}
