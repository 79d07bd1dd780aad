// The stamp of a file's current version.
#include "platform/os/file_stamp.h"

#include <sys/stat.h>

namespace platform {

FILETIME FileStamp::LastWriteTime() const {
  // 100 ns ticks between 1601-01-01 and 1970-01-01.
  constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
  // One second after 1970 is 1000000000 ns, so 10000000 ticks are added. A missing file gives an
  // all-zero time.
  const std::uint64_t ticks =
      exists ? kEpochDelta + static_cast<std::uint64_t>(modifiedNs / 100) : 0;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool FileStamp::IsFolder() const { return exists && S_ISDIR(mode); }

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.mode = st.st_mode;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  // Widened before multiplying, so the product is computed in 64 bits.
  stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Unlike the modification time, this one cannot be set back with futimens.
  stamp.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  // Any failure, not just a missing file, gives the default stamp.
  if (stat(path.c_str(), &st) != 0) return FileStamp{};
  return StampOf(st);
}

FileStamp RegularFileStampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileStamp{};
  return StampOf(st);
}

FileStamp RegularFileStampOf(int fd) {
  struct stat st {};
  // Asks the open file itself, so a rename or replacement of its path does not matter.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileStamp{};
  return StampOf(st);
}

}  // namespace platform
