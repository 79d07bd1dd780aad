// Whole-file snapshots, change stamps, writer locks and atomic replacement for the
// registry hives and the profile files.
//
// A reader keeps the snapshot's descriptor open: the inode then stays allocated, so a file
// that another process put in its place (always a rename here) has a different inode and the
// stamp (platform/os/file_stamp.h) tells them apart even when size and coarse time stamps agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/file_stamp.h"
#include "platform/os/types.h"
#include "platform/os/unique_fd.h"

namespace platform::internal {

using platform::FileStamp;
using platform::StampOf;
using platform::UniqueFd;

// Reads the whole file. ERROR_FILE_NOT_FOUND when it is missing; other Win32 codes on error.
// On success pin holds the open descriptor and stamp describes it.
DWORD ReadSnapshot(const std::string& path, std::string& content, FileStamp& stamp, UniqueFd& pin);

// An exclusive writer lock on a lock file (created when missing), released on destruction.
class WriterLock final {
 public:
  WriterLock() = default;
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  // Blocks until the lock is held; a Win32 code when the lock file cannot be opened.
  DWORD Acquire(const std::string& lockPath);

 private:
  UniqueFd m_fd;  // closing the descriptor releases the flock
};

// Writes content to tempPath, flushes it, renames it over path and flushes the folder, so
// readers see the old file or the new one, never a mix. An existing target keeps its mode.
// On failure the temp file is removed, the target is untouched and a Win32 code returned.
// On success pin and stamp describe the new file.
DWORD WriteAtomically(const std::string& path, const std::string& tempPath,
                      std::string_view content, FileStamp& stamp, UniqueFd& pin);

// The path with symbolic links resolved when the file exists (so a replacement lands on the
// link's target, not on the link), else the path as given.
std::string ResolveExisting(const std::string& path);

}  // namespace platform::internal
