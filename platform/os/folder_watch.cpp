// The folder watch over inotify.
#include "platform/os/folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/os/fault.h"

namespace platform {
namespace {

constexpr std::uint32_t kChanges = IN_ATTRIB | IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO;

// File systems whose every change is made on this machine, so the notification sees it.
bool IsLocalFileSystem(const std::string& path) {
  struct statfs facts {};
  if (statfs(path.c_str(), &facts) != 0) return false;
  switch (static_cast<unsigned long>(facts.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:  // a container's root: its changes are made through it
      return true;
    default:
      return false;
  }
}

std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a folder path named when it was watched: a path that names another folder (or none)
// now has changed.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) return {};
  return {true, facts.st_dev, facts.st_ino};
}

}  // namespace

struct FolderWatch::State {
  struct Set {
    std::uint64_t walkedAt = 0;  // the count the watches were set up under
    bool watchable = false;
    std::vector<std::pair<std::string, Identity>> roots;
  };

  std::mutex lock;
  int fd = -1;
  bool failed = false;
  std::uint64_t count = 1;
  std::unordered_map<int, std::string> watches;  // by descriptor, to forget the ones that end
  std::map<std::pair<std::vector<std::string>, int>, Set> sets;

  ~State() {
    if (fd >= 0) close(fd);
  }

  // Reads what the notification has queued; anything moves the count.
  void Drain() {
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: nothing more queued
      changed = true;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_IGNORED) watches.erase(event->wd);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (changed) ++count;
  }

  bool Watch(const std::string& path) {
    if (!IsLocalFileSystem(path)) return false;
    const int wd = inotify_add_watch(fd, path.c_str(), kChanges | IN_ONLYDIR);
    if (wd < 0) return false;
    watches[wd] = path;
    return true;
  }

  // The folder and its sub-folders to depth; false when one cannot be vouched for.
  bool WalkFolder(const std::string& folder, int depth) {
    if (!Watch(folder)) return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool watchable = true;
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      struct stat facts {};
      if (fstatat(dirfd(dir), item->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(facts.st_mode) ||
          (S_ISREG(facts.st_mode) && facts.st_nlink > 1)) {
        watchable = false;
        break;
      }
      if (S_ISDIR(facts.st_mode) && depth > 0 && !WalkFolder(folder + "/" + name, depth - 1)) {
        watchable = false;
        break;
      }
    }
    closedir(dir);
    return watchable;
  }

  // A folder that does not exist (yet) is watched through its nearest existing parent.
  bool WalkRoot(const std::string& folder, int depth) {
    struct stat facts {};
    if (stat(folder.c_str(), &facts) == 0) return S_ISDIR(facts.st_mode) && WalkFolder(folder, depth);
    if (errno != ENOENT && errno != ENOTDIR) return false;
    std::string parent = folder;
    for (int up = 0; up < 64; ++up) {
      parent = Parent(parent);
      if (stat(parent.c_str(), &facts) == 0) return S_ISDIR(facts.st_mode) && Watch(parent);
      if (parent == "/" || parent == ".") return false;
    }
    return false;
  }
};

FolderWatch::FolderWatch() : m_state(std::make_unique<State>()) {}

FolderWatch::~FolderWatch() = default;

FolderWatch& FolderWatch::Shared() {
  static FolderWatch* shared = new FolderWatch;  // never destroyed: caches ask until the end
  return *shared;
}

std::uint64_t FolderWatch::Count(const std::vector<std::string>& folders, int depth) noexcept {
  try {
    State& state = *m_state;
    std::lock_guard held(state.lock);
    if (state.failed) return 0;
    if (state.fd < 0) {
      state.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (state.fd < 0) {
        state.failed = true;
        return 0;
      }
    }
    state.Drain();
    State::Set& set = state.sets[{folders, depth}];
    if (set.walkedAt == state.count) {
      for (const auto& [path, identity] : set.roots)
        if (!(IdentityOf(path) == identity)) {
          ++state.count;  // a parent renamed or replaced: the path names other folders now
          break;
        }
    }
    if (set.walkedAt != state.count) {
      set.roots.clear();
      set.watchable = true;
      for (const std::string& folder : folders) {
        set.roots.emplace_back(folder, IdentityOf(folder));
        set.watchable = set.watchable && !folder.empty() && state.WalkRoot(folder, depth);
      }
      set.walkedAt = state.count;
    }
    return set.watchable ? state.count : 0;
  } catch (...) {
    return Caught(__func__, std::uint64_t{0});
  }
}

}  // namespace platform
