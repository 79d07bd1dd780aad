// FolderWatch: whether anything in a set of local folders changed since a cache last looked,
// so that caches whose answers depend on those folders (the trust anchors of the local sources,
// the revocation-list folder's look-ups) need not list the folders at every question.
//
// Each folder and, to the depth asked, its sub-folders are watched by the system's change
// notification (inotify); a folder that does not exist is watched through its nearest existing
// parent, so its appearance counts. Any entry added, removed, renamed, written or with changed
// attributes in any watched folder moves the count, and so does a folder path that names
// another folder than when it was watched (a parent renamed or replaced). The count is taken
// before the cache reads the folders: a change while it reads counts at the next question.
//
// Folders the notification cannot vouch for answer 0, and the caller looks at them itself as
// before: a file system other than a local disk or memory one (a network share changed from
// another machine tells nothing), a symbolic link or a file with a second name among the
// entries (written through a name elsewhere, it tells nothing here), or no watch to be had.
// Safe from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/export.h"

namespace platform {

class QEM_PLATFORM_API FolderWatch final {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The process's one watch.
  static FolderWatch& Shared();

  // The change count of the folders, each to depth levels of sub-folders (0: its own entries):
  // the same non-zero count at two questions means nothing under them changed in between.
  // 0 when they cannot be watched (see above).
  std::uint64_t Count(const std::vector<std::string>& folders, int depth) noexcept;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace platform
