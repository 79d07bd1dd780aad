// Share-mode table of this process, and the marker locks that carry share modes to others.
#include "platform/os/internal/share_mode.h"

#include <fcntl.h>

#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::internal {
namespace {

struct Entry {
  unsigned uses;
  unsigned allows;
};

struct Table {
  std::mutex mutex;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<Entry>> files;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may close during exit
  return *table;
}

std::pair<std::uint64_t, std::uint64_t> Key(FileId id) { return {id.device, id.inode}; }

bool Conflict(unsigned usesA, unsigned allowsA, unsigned usesB, unsigned allowsB) {
  return (usesA & ~allowsB & 7u) != 0 || (usesB & ~allowsA & 7u) != 0;
}

bool ConflictsLocked(Table& t, FileId id, unsigned uses, unsigned allows) {
  auto it = t.files.find(Key(id));
  if (it == t.files.end()) return false;
  for (const Entry& e : it->second)
    if (Conflict(uses, allows, e.uses, e.allows)) return true;
  return false;
}

// Marker bytes sit at the very end of the offset range, where no data and no caller's own
// byte-range lock will ever be. Index 0..2: uses read/write/delete; 3..5: denies them.
constexpr off_t kMarkerBase = std::numeric_limits<off_t>::max() - 16;

struct flock Marker(short type, int index, off_t length = 1) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + index;
  lock.l_len = length;
  return lock;
}

enum class CrossProcess { Compatible, Conflict, Unsupported };

CrossProcess HoldMarkers(int fd, unsigned uses, unsigned denies) {
  for (int bit = 0; bit < 3; ++bit) {
    for (int side = 0; side < 2; ++side) {
      const unsigned mask = side == 0 ? uses : denies;
      if (!(mask & (1u << bit))) continue;
      struct flock lock = Marker(F_RDLCK, side * 3 + bit);
      if (fcntl(fd, F_OFD_SETLK, &lock) == 0) continue;
      return errno == EAGAIN || errno == EACCES ? CrossProcess::Conflict
                                                : CrossProcess::Unsupported;
    }
  }
  return CrossProcess::Compatible;
}

// Another open file description holds a marker when a write lock there would be refused.
bool OtherHolds(int fd, int index) {
  struct flock probe = Marker(F_WRLCK, index);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

CrossProcess CheckOthers(int fd, unsigned uses, unsigned allows) {
  const unsigned denies = ~allows & 7u;
  if (uses == 0 && denies == 0) return CrossProcess::Compatible;
  // Take ours first, then look: of two racing openers at least one sees the other.
  const CrossProcess held = HoldMarkers(fd, uses, denies);
  if (held == CrossProcess::Compatible) {
    for (int bit = 0; bit < 3; ++bit) {
      if (((uses >> bit) & 1u) && OtherHolds(fd, 3 + bit)) return CrossProcess::Conflict;
      if (((denies >> bit) & 1u) && OtherHolds(fd, bit)) return CrossProcess::Conflict;
    }
    return held;
  }
  struct flock release = Marker(F_UNLCK, 0, 6);
  fcntl(fd, F_OFD_SETLK, &release);
  return held;
}

}  // namespace

bool ShareLease::Acquire(int fd, FileId id, unsigned uses, unsigned allows) {
  if (m_held) return false;
  // A handle that neither reads, writes nor deletes takes no part in sharing (Windows records
  // share access only for those three).
  if ((uses & 7u) == 0) return true;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  if (ConflictsLocked(t, id, uses, allows)) return false;
  if (fd >= 0 && CheckOthers(fd, uses, allows) == CrossProcess::Conflict) {
    struct flock release = Marker(F_UNLCK, 0, 6);
    fcntl(fd, F_OFD_SETLK, &release);
    return false;
  }
  t.files[Key(id)].push_back(Entry{uses, allows});
  m_held = true;
  m_id = id;
  m_uses = uses;
  m_allows = allows;
  return true;
}

ShareLease::~ShareLease() {
  if (!m_held) return;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.files.find(Key(m_id));
  if (it == t.files.end()) return;
  auto& entries = it->second;
  for (auto e = entries.begin(); e != entries.end(); ++e) {
    if (e->uses == m_uses && e->allows == m_allows) {
      entries.erase(e);
      break;
    }
  }
  if (entries.empty()) t.files.erase(it);
}

bool ShareConflicts(FileId id, unsigned uses, unsigned allows) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  return ConflictsLocked(t, id, uses, allows);
}

}  // namespace platform::internal
