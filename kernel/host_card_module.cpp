// The card interface's slots, answering for a card layer that holds no card yet.
#include "kernel/host_card_module.h"

#include "core/base/result_codes.h"
#include "kernel/internal/host_slots.h"
#include "kernel/internal/variant_values.h"

namespace {

using qem::kernel::StoreResult;

// Fills a module's function table with free functions that give fixed answers and reach no card.
// The constructor installs them, and the job slots report through plResult while returning 0,
// except when SetJob is given no place for the job handle.
constexpr DWORD kCardJobTypes[] = {0x4210u, 0x4220u, 0x4311u};

// SetJob hands out no handle but 0, so a nonzero job cannot be a real one.
DWORD OnCardJob(LONG lJob) noexcept { return lJob ? QEM_E_BAD_HANDLE : QEM_E_NOT_SUPPORTED; }

DWORD CardSetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  if (!plJob) {
    StoreResult(plResult, QEM_E_INVALID_PARAMETER);
    return QEM_E_INVALID_PARAMETER;
  }
  *plJob = 0;
  DWORD type = 0;
  // Preset for both a vJob that yields no number and a number outside the table; 0x4220, say,
  // turns it into QEM_E_NOT_SUPPORTED.
  DWORD status = QEM_E_INVALID_PARAMETER;
  if (qem::kernel::NumberOf(vJob, type)) {
    for (DWORD cardType : kCardJobTypes)
      if (type == cardType) status = QEM_E_NOT_SUPPORTED;
  }
  StoreResult(plResult, status);
  return 0;
}

DWORD CardDoJob(LONG lJob, VARIANT, LONG, LONG* plResult) {
  StoreResult(plResult, OnCardJob(lJob));
  return 0;
}

DWORD CardCloseJob(LONG lJob, LONG, LONG* plResult) {
  StoreResult(plResult, OnCardJob(lJob));
  return 0;
}

DWORD CardSetData(LONG lJob, VARIANT, VARIANT, LONG, LONG* plResult) {
  StoreResult(plResult, OnCardJob(lJob));
  return 0;
}

DWORD CardGetData(LONG lJob, VARIANT, LONG, VARIANT*, LONG* plResult) {
  StoreResult(plResult, OnCardJob(lJob));
  return 0;
}

}  // namespace

CqemHostCardModule::CqemHostCardModule() noexcept {
  initialize = qem::kernel::HostInitializeNotSupported;
  finalize = qem::kernel::HostFinalizeNotSupported;
  SetJob = CardSetJob;
  DoJob = CardDoJob;
  CloseJob = CardCloseJob;
  SetData = CardSetData;
  GetData = CardGetData;
  m_bLoaded = 1;
}
