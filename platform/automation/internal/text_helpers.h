// Text helpers of the automation layer: ASCII case folding for names and BSTR views.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

namespace platform::automation {

// Automation compares member names and ProgIDs without regard to ASCII case.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
std::u16string AsciiLower(std::u16string_view text);

// The text of a BSTR, embedded NULs kept; empty for null.
std::u16string_view BstrView(OLECHAR* bstr);

}  // namespace platform::automation
