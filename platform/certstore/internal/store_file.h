// The file of a system store: its place, its text format, the writer lock and atomic replacement.
//
// Format, one record per line, '#' lines are comments:
//   certificate <base64 of the DER>
//   property <decimal id> <base64 of the value>     (belongs to the certificate above it)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/os/types.h"

namespace platform::certstore {

struct StoreLocation {
  std::string folder;  // with a trailing '/'
  std::string name;    // the store's name as kept on disk ("My", "root" ...)
  std::string Path() const { return folder + name + ".store"; }
  std::string LockPath() const { return folder + "." + name + ".lock"; }
  std::string FileName() const { return name + ".store"; }
};

struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

struct StoreRecord {
  std::vector<BYTE> der;
  std::map<DWORD, std::vector<BYTE>> properties;
};

// The stamp of the store file as it is now.
FileStamp StampOf(const StoreLocation& location);

// Reads the store file. A missing file is an empty store (0, stamp.exists false);
// ERROR_INVALID_DATA for a file that does not parse; other Win32 codes from the file system.
DWORD ReadStoreFile(const StoreLocation& location, std::vector<StoreRecord>& records,
                    FileStamp& stamp);

// Writes the records to the store's one temp file beside it (platform/os/replacement_file.h),
// flushes it, renames it over the store file and flushes the folder (created when missing).
// 0 or a Win32 code; the old file stays on failure.
DWORD WriteStoreFile(const StoreLocation& location, const std::vector<StoreRecord>& records,
                     FileStamp& stamp);

// Removes the store file (a missing one is no error). 0 or a Win32 code.
DWORD DeleteStoreFile(const StoreLocation& location);

// An exclusive lock on the store's lock file, held until destruction.
class StoreLock final {
 public:
  StoreLock() = default;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock();
  // Creates the folder and the lock file when missing and blocks until the lock is held.
  // 0 or a Win32 code.
  DWORD Acquire(const StoreLocation& location);

 private:
  int m_fd = -1;
};

}  // namespace platform::certstore
