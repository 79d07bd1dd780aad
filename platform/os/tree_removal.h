// Removal of a folder tree by a process that may be root: links are never followed, and only
// what a given owner owns is removed.
#pragma once

#include <optional>
#include <string>

#include "platform/os/export.h"

namespace platform {

// Removes path and everything below it. A symbolic link anywhere in the tree (the path itself
// included) is removed as a link; what it points at stays. With an owner, an entry that another
// user owns stays, and so do the folders above it. The path's folders above it are taken as
// they are. True when the path no longer exists afterwards (also when it never did); false with
// the Win32 code as last error otherwise.
QEM_PLATFORM_API bool RemoveTreeNoFollow(const std::string& path,
                                         std::optional<unsigned> owner = std::nullopt) noexcept;

}  // namespace platform
