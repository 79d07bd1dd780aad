// Slots shared by the host interface objects: "not supported" for initialize and finalize, and
// the store of a status through the result out-parameter.
#pragma once

#include "core/config/module.h"

namespace qem::kernel {

// Both answer 0xE100FFF0 and touch nothing.
DWORD HostInitializeNotSupported(tagSqemModuleInfo* pInfo);
DWORD HostFinalizeNotSupported();

// *plResult = status when plResult is not null.
inline void StoreResult(LONG* plResult, DWORD status) noexcept {
  if (plResult) *plResult = static_cast<LONG>(status);
}

}  // namespace qem::kernel
