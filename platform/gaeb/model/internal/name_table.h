// Element and attribute names held once per process: trees hold a pointer per name instead of
// a string per node. Names are never given back (documents use a few hundred at most).
#pragma once

#include <string>
#include <string_view>

namespace platform::gaeb::internal {

// The one string of that name; stays valid for the process's life. Thread-safe.
const std::string& InternName(std::string_view name);

}  // namespace platform::gaeb::internal
