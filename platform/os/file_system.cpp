// The file system's type word over statfs.
#include "platform/os/file_system.h"

#include <sys/vfs.h>

namespace platform {

std::optional<long> FileSystemTypeOf(const std::string& path) noexcept {
  struct statfs stats {};
  if (statfs(path.c_str(), &stats) != 0) return std::nullopt;
  return static_cast<long>(stats.f_type);
}

}  // namespace platform
