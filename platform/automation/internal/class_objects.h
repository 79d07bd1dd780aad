// The process's registered class objects as requests of other processes see them.
#pragma once

#include <optional>

#include "platform/automation/com_ptr.h"
#include "platform/automation/internal/apartment_state.h"

namespace platform::automation {

// The newest class object registered for CLSCTX_LOCAL_SERVER requests; a single-use one serves
// one request (*singleUse says so). Null when none serves.
ComPtr<IUnknown> TakeLocalClassObject(const CLSID& clsid, bool* singleUse);

// The apartment of that registration; nullopt when none serves.
std::optional<Apartment> LocalClassObjectApartment(const CLSID& clsid);

}  // namespace platform::automation
