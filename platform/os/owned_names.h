// Working files and folders named after the process that owns them, so that what a killed run
// left behind is told from what a living run still uses: "<prefix><pid, 8 hex digits>-<rest>".
#pragma once

#include <cstddef>
#include <string>

#include "platform/os/export.h"

namespace platform {

// prefix, this process's id as 8 lower-case hex digits, "-".
QEM_PLATFORM_API std::string OwnedNamePrefix(const std::string& prefix);

// Removes (folders with what they hold) the entries of folder named prefix, 8 hex digits, "-"
// and more, that belong to this user and whose process has ended; entries of this process, of
// a process that still runs, of another user or of another form stay. Links are removed, never
// followed. The number removed; 0 for a folder that cannot be read.
QEM_PLATFORM_API std::size_t RemoveLeftoversOfEndedOwners(const std::string& folder, const std::string& prefix);

}  // namespace platform
