// The one temporary file through which a file is replaced atomically, and its writer lock.
//
// Every atomic write of a target goes through "<folder>/.~qem.<name>.tmp" beside it (a name
// too long for that gets a hashed stem, ".~qem.<16 hex digits>.tmp"). The file itself is the
// writer lock: an exclusive flock held while the writer works, released when it closes or
// dies. A writer that finds the file left by a crashed one removes it and starts afresh, so
// however many writers are killed, at most one temporary file per target is ever left.
// A writer may write the file through its descriptor or handle, or reopen it by name in
// place (CreateFileA with CREATE_ALWAYS); it must never replace it by name (SaveFile, a
// rename onto it), since the lock would stay with the old file.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// The temporary name beside target that atomic writes of target use.
QEM_PLATFORM_API std::string ReplacementNameOf(std::string_view target);

class QEM_PLATFORM_API ReplacementFile final {
 public:
  ReplacementFile() = default;
  // Not placed: removes the temporary file (still under the lock), then lets the lock go.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the empty temporary file of target (a native path) and takes its lock; with wait,
  // blocks while another writer of target holds it, else answers EWOULDBLOCK. 0 or an errno.
  int Open(const std::string& target, bool wait = true);
  // Flushes the file and renames it over the target, then flushes the folder. 0 or an errno
  // (the target is then as it was). The lock holds until this object goes.
  int Commit();
  // For callers that put the file in place themselves (a rename that must not replace):
  // the file is no longer theirs to remove.
  void MarkPlaced() { m_placed = true; }

  int Descriptor() const { return m_fd; }
  const std::string& Path() const { return m_path; }
  const std::string& Target() const { return m_target; }

 private:
  int m_fd = -1;
  bool m_placed = false;
  std::string m_path;
  std::string m_target;
};

}  // namespace platform

// The same as a file handle, for code above the platform layer. Opens the temporary file of
// lpTargetName for reading and writing, blocking while another writer of the target holds it;
// INVALID_HANDLE_VALUE with the last error (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
// WriteFile, ReadFile, SetFilePointer and FlushFileBuffers work on the handle; CloseHandle
// without a commit removes the temporary file.
QEM_PLATFORM_API HANDLE CreateReplacementFileA(LPCSTR lpTargetName) noexcept;
// Flushes the file of hReplacement and renames it over its target, as MoveFileExA with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH would (a folder or a read-only file there
// gives ERROR_ACCESS_DENIED, a handle of this process that denies deleting it
// ERROR_SHARING_VIOLATION). The handle stays open and the lock held until CloseHandle.
QEM_PLATFORM_API BOOL CommitReplacementFile(HANDLE hReplacement) noexcept;
// The temporary file's name, with Windows' buffer rule (the length without the NUL, or the
// size needed); 0 with ERROR_INVALID_HANDLE for a handle that is not a replacement file.
QEM_PLATFORM_API DWORD GetReplacementFileNameA(HANDLE hReplacement, LPSTR lpBuffer,
                                               DWORD nSize) noexcept;
