// The file system a path lies on, for code above the platform layer that treats network drives
// apart.
#pragma once

#include <optional>
#include <string>

#include "platform/os/export.h"

namespace platform {

// The type word of the file system holding path (statfs's f_type: 0x6969 NFS, 0xFF534D42 CIFS,
// ...); none when the path cannot be looked at.
QEM_PLATFORM_API std::optional<long> FileSystemTypeOf(const std::string& path) noexcept;

}  // namespace platform
