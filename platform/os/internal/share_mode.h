// Windows share modes between open handles: in this process exactly, across processes by locks.
//
// Every handle that reads, writes or deletes records what it uses and what it lets others do
// (the FILE_SHARE_* bits). A new handle conflicts when it uses what an open one denies, or
// denies what an open one uses. Inside the process a table keyed by device and inode decides.
// Across processes each handle holds shared OFD locks on marker bytes far past any real data
// ("uses read", ..., "denies delete") and probes the opposite markers; two handles racing
// may both see each other and both fail, never both succeed. Descriptors that cannot carry
// a read lock (write-only or path-only opens) and file systems without locks are checked in
// this process only.
#pragma once

#include <cstdint>

namespace platform::internal {

// Bits of `uses` and `allows`, equal to FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE.
constexpr unsigned kRead = 1;
constexpr unsigned kWrite = 2;
constexpr unsigned kDelete = 4;

struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// One handle's entry in the share table; the destructor removes it.
class ShareLease final {
 public:
  ShareLease() = default;
  ShareLease(const ShareLease&) = delete;
  ShareLease& operator=(const ShareLease&) = delete;
  ~ShareLease();

  // Records a handle on the file, or false (nothing recorded) when it conflicts with an open
  // handle of this process or of another one. `fd` carries the cross-process locks.
  bool Acquire(int fd, FileId id, unsigned uses, unsigned allows);

 private:
  bool m_held = false;
  FileId m_id;
  unsigned m_uses = 0;
  unsigned m_allows = 0;
};

// Whether an operation that uses and allows the given access would conflict with a handle
// open in this process (DeleteFile, MoveFile and CopyFile ask before they act).
bool ShareConflicts(FileId id, unsigned uses, unsigned allows);

}  // namespace platform::internal
