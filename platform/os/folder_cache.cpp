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

// Set when the thread's cache has been destroyed. Trivially destructible, so it stays readable
// while the thread's other objects end (and, on the main thread, while static objects do).
thread_local bool t_cacheEnded = false;

struct ThreadCache {
  Entry entries[3];
  std::string seen;
  ~ThreadCache() { t_cacheEnded = true; }
};

// The calling thread's cache; null once it has ended: a destructor that runs after it (an
// object made before the cache, a static object) asks the system again.
ThreadCache* TheThreadCache() {
  if (t_cacheEnded) return nullptr;
  thread_local ThreadCache cache;
  return &cache;
}

void AppendVariable(std::string& seen, const char* name) {
  const char* value = std::getenv(name);
  seen += value ? "=" : "-";
  if (value) seen += value;
  seen.push_back('\0');
}

std::string Compute(Folder which) {
  return which == Folder::Root      ? platform::RootDir()
         : which == Folder::Windows ? platform::WindowsDir()
                                    : platform::UserConfigDir();
}

}  // namespace

std::string CachedFolder(Folder which) {
  ThreadCache* cache = TheThreadCache();
  if (!cache) return Compute(which);
  Entry& entry = cache->entries[static_cast<int>(which)];
  std::string& seen = cache->seen;
  seen.clear();
  if (which == Folder::UserConfig) {
    AppendVariable(seen, "XDG_CONFIG_HOME");
    AppendVariable(seen, "HOME");
  } else {
    AppendVariable(seen, "QEM_ROOT");
  }
  if (!entry.valid || seen != entry.seen) {
    entry.value = Compute(which);
    entry.seen = seen;
    entry.valid = true;
  }
  return entry.value;
}

}  // namespace platform::internal
