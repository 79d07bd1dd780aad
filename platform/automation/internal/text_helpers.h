// Text helpers of the automation layer: BSTR views (names and ProgIDs compare through
// platform/os/ascii_case.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

namespace platform::automation {

// The text of a BSTR, embedded NULs kept; empty for null.
std::u16string_view BstrView(OLECHAR* bstr);

}  // namespace platform::automation
