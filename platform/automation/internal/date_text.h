// The invariant text form of DATE values used by VariantChangeType.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/ole_types.h"

namespace platform::automation {

// "YYYY-MM-DD HH:MM:SS"; the date alone at midnight, the time alone on day 0 (1899-12-30,
// so 0.0 is "00:00:00"); nullopt for a DATE out of range.
std::optional<std::u16string> FormatDate(DATE date);

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" (' ' or 'T' between), "HH:MM[:SS]", with
// surrounding spaces; nullopt for anything else or a field out of range.
std::optional<DATE> ParseDate(std::u16string_view text);

}  // namespace platform::automation
