// Helpers shared by the file, find and path functions: the guard, buffers, errors, file facts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/os/types.h"

namespace platform::internal {

// The exported functions run their bodies through the Win32-shaped functions' one guard.
using platform::Guarded;

// Windows' buffer rule: the text and its length (without NUL) when it fits, else the size
// needed including the NUL, with the buffer left as it was.
inline DWORD CopyOut(std::string_view text, char* buffer, DWORD size) noexcept {
  if (buffer && size > text.size()) {
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
  }
  return static_cast<DWORD>(text.size() + 1);
}

// The name as the POSIX calls need it: '\' becomes '/'. Null gives an empty name.
std::string NativePath(const char* name);

// The folder part of a path without its trailing '/' ("." for a bare name, "/" for the root).
std::string ParentFolder(std::string_view path);

// The last component of a path, trailing '/' ignored.
std::string_view LastComponent(std::string_view path);

// Sets the last error for a failed call on `path`: ENOENT becomes ERROR_PATH_NOT_FOUND when
// the folder is missing and ERROR_FILE_NOT_FOUND when only the file is. Returns the code.
DWORD SetPathError(const std::string& path, int err);

// What a stat of a file tells the Win32 callers.
struct FileFacts {
  DWORD attributes = 0;
  std::uint64_t size = 0;
  FILETIME creation{};
  FILETIME lastAccess{};
  FILETIME lastWrite{};
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Facts of `name` relative to the folder descriptor (AT_FDCWD for a path, or the descriptor
// itself with an empty name); symbolic links are followed unless told otherwise. false with
// errno set on failure.
bool QueryFacts(int folderFd, const char* name, FileFacts& facts, bool followLinks = true);

// Win32 attributes of a file: DIRECTORY, READONLY (no owner write bit; files only), HIDDEN
// (a name beginning with '.', except "." and ".."), NORMAL when nothing else applies.
DWORD AttributesFromMode(std::string_view name, unsigned mode);

// FILETIME counts 100 ns since 1601-01-01 UTC; POSIX times count from 1970-01-01.
constexpr std::int64_t kFileTimeOfUnixEpoch = 116444736000000000LL;

inline FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) noexcept {
  const auto ticks =
      static_cast<std::uint64_t>(seconds * 10000000LL + nanoseconds / 100 + kFileTimeOfUnixEpoch);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

inline void UnixFromFileTime(const FILETIME& time, std::int64_t& seconds,
                             std::int64_t& nanoseconds) noexcept {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  std::int64_t sinceUnix = ticks - kFileTimeOfUnixEpoch;
  seconds = sinceUnix / 10000000LL;
  std::int64_t rest = sinceUnix % 10000000LL;
  if (rest < 0) {  // before 1970: keep the nanoseconds positive, as timespec wants
    rest += 10000000LL;
    --seconds;
  }
  nanoseconds = rest * 100;
}

}  // namespace platform::internal
