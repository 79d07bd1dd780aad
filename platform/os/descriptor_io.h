// Writing, flushing and cutting a file through its descriptor, for code above the platform layer
// that holds one (mkstemp's answer, a replacement file, the descriptor of a FILE*), and the
// write test of a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform {

// Writes all of data, again after a short write or an interrupted one; false at the first
// failure (errno tells it).
QEM_PLATFORM_API bool WriteAll(int fd, std::string_view data) noexcept;
// Flushes the file's data and metadata to its device (fsync).
QEM_PLATFORM_API bool SyncDescriptor(int fd) noexcept;
// Cuts or extends the file to length bytes (ftruncate).
QEM_PLATFORM_API bool TruncateDescriptor(int fd, std::uint64_t length) noexcept;
// Sets the file's permission bits (fchmod), e.g. 0644 for a file others read.
QEM_PLATFORM_API bool SetDescriptorMode(int fd, unsigned mode) noexcept;
// Creates path as a new file open for writing, with mode: never over an existing name, never
// through a link. The descriptor, or -1 with errno (EEXIST when the name is taken).
QEM_PLATFORM_API int CreateNewFile(const std::string& path, unsigned mode) noexcept;
// Opens path for reading; without followLinks a link there is refused (ELOOP). The descriptor,
// or -1 with errno.
QEM_PLATFORM_API int OpenForReading(const std::string& path, bool followLinks = true) noexcept;
// Reads at most size bytes: the count read (0 at the end), or -1 with errno.
QEM_PLATFORM_API long ReadSome(int fd, void* buffer, std::size_t size) noexcept;
// Reads at most size bytes at offset, leaving the descriptor's position as it is (pread): the
// count read (0 at or after the end), or -1 with errno.
QEM_PLATFORM_API long ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) noexcept;
// Opens path for writing, cut to nothing, made with mode when it is missing. The descriptor, or
// -1 with errno.
QEM_PLATFORM_API int OpenForWriting(const std::string& path, unsigned mode) noexcept;
// Closes the descriptor; false when close reports a failure (a write the device refused late).
QEM_PLATFORM_API bool CloseDescriptor(int fd) noexcept;
// Opens the lock file path (made 0600 when missing) and takes its exclusive lock across
// processes, waiting for it; the descriptor holds the lock until it is closed. -1 with errno when
// the file cannot be opened or locked.
QEM_PLATFORM_API int LockFile(const std::string& path) noexcept;
// Flushes a folder's entries (a name made or renamed in it) to its device.
QEM_PLATFORM_API bool SyncFolder(const std::string& folder) noexcept;
// The caller may write the path (access W_OK: its own permissions, not only the file's bits).
QEM_PLATFORM_API bool MayWrite(const std::string& path) noexcept;

}  // namespace platform
