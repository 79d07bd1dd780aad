// The VARIANTs tests hand to the entry points they call, made one way (platform::NumberVariant
// beside OwnedVariant).
#pragma once

#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

namespace qem::testing {

// A number as VT_I4: job ids, data ids, handles and flags travel so.
inline VARIANT I4(DWORD value) noexcept { return platform::NumberVariant(value); }

}  // namespace qem::testing
