// The child order of DA XML elements (the X83 and X84 schemas of 3.1 and 3.3, merged), for
// placing a member that get-or-create makes.
#pragma once

#include <string_view>

namespace platform::gaeb::internal {

// The rank of child within parent's content model; -1 when either is not in the tables.
int SchemaRank(std::string_view parent, std::string_view child);

}  // namespace platform::gaeb::internal
