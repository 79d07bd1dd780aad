// %NAME% expansion, shared by ExpandEnvironmentStringsA and the registry's REG_EXPAND_SZ readers.
#pragma once

#include <string>
#include <string_view>

namespace platform::internal {

// Replaces %NAME% by the variable's value (exact name first, then any case); an unknown
// name stays as written, so the text round-trips.
std::string ExpandEnvironment(std::string_view text);

}  // namespace platform::internal
