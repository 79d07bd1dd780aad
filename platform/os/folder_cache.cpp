// Per-thread cache of the platform folders, keyed by the environment they derive from.
#include "platform/os/internal/folder_cache.h"

#include <cstdlib>

#include "platform/os/folders.h"

namespace platform::internal {
namespace {

struct Entry {
  bool valid = false;
  std::string seen;  // the variables' values when value was computed
  std::string value;
};

void AppendVariable(std::string& seen, const char* name) {
  const char* value = std::getenv(name);
  seen += value ? "=" : "-";
  if (value) seen += value;
  seen.push_back('\0');
}

}  // namespace

const std::string& CachedFolder(Folder which) {
  thread_local Entry entries[3];
  Entry& entry = entries[static_cast<int>(which)];
  thread_local std::string seen;
  seen.clear();
  if (which == Folder::UserConfig) {
    AppendVariable(seen, "XDG_CONFIG_HOME");
    AppendVariable(seen, "HOME");
  } else {
    AppendVariable(seen, "QEM_ROOT");
  }
  if (!entry.valid || seen != entry.seen) {
    entry.value = which == Folder::Root      ? platform::RootDir()
                  : which == Folder::Windows ? platform::WindowsDir()
                                             : platform::UserConfigDir();
    entry.seen = seen;
    entry.valid = true;
  }
  return entry.value;
}

}  // namespace platform::internal
