// FileStamp: what tells one version of a file from the next (device, inode, kind and rights,
// size, modification and change time), for caches that keep what they read from a file while it is as it was.
//
// A file that another process put in its place has a different inode, so the stamp tells the
// two apart even when size and coarse time stamps agree.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

struct stat;

namespace platform {

struct QEM_PLATFORM_API FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // the kind of file and its rights, as stat gives them
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const FileStamp&) const = default;
  FILETIME LastWriteTime() const;
  bool IsFolder() const;
};

// The stamp of the file the path names now (links followed); exists == false when there is none.
QEM_PLATFORM_API FileStamp StampOf(const std::string& path);
// The same for a regular file only: exists == false for a folder, a device or no file at all.
QEM_PLATFORM_API FileStamp RegularFileStampOf(const std::string& path);
// The same for the regular file open on a descriptor (fstat).
QEM_PLATFORM_API FileStamp RegularFileStampOf(int fd);
// The stamp of a file the caller has already looked at (stat or fstat); exists is true.
QEM_PLATFORM_API FileStamp StampOf(const struct stat& st);

}  // namespace platform
