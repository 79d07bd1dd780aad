// Files with Windows semantics: handles (create, read, write, seek, size, times) and whole-file
// operations (delete, copy, move, folders, attributes).
//
// Names are UTF-8 and may use '\' or '/' as separator. Every function returns FALSE (or the
// documented failure value) and sets the last error; none throws. A file handle is a token of
// the handle table; CloseHandle closes it.
#pragma once

#include "platform/os/export.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000u
#endif

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif

// Only synchronous I/O exists here: every lpOverlapped must be null.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using PLARGE_INTEGER = LARGE_INTEGER*;

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;

namespace platform {

// A handle that owns a descriptor. ReadFile, WriteFile, GetFileType and CloseHandle work on
// any of them, so pipes and standard streams can be handed out as handles too. `access`
// holds GENERIC_READ and/or GENERIC_WRITE; a call the handle was not opened for fails with
// ERROR_ACCESS_DENIED.
class QEM_PLATFORM_API DescriptorObject : public HandleObject {
 public:
  DescriptorObject(int fd, DWORD access) noexcept;
  ~DescriptorObject() override;  // closes the descriptor
  DescriptorObject(const DescriptorObject&) = delete;
  DescriptorObject& operator=(const DescriptorObject&) = delete;

  int Descriptor() const noexcept { return m_fd; }
  bool CanRead() const noexcept { return (m_access & GENERIC_READ) != 0; }
  bool CanWrite() const noexcept { return (m_access & GENERIC_WRITE) != 0; }

 protected:
  // For subclasses that must close before the rest of their state goes.
  void CloseDescriptor() noexcept;

 private:
  int m_fd;
  DWORD m_access;
};

// The file system's clock: the earliest time a write now stamps a file with (it runs in
// coarser steps than GetSystemTimeAsFileTime). A file whose last write time lies before it
// and stays the same has not been written since.
QEM_PLATFORM_API FILETIME FileClockNow() noexcept;
// The step, in FILETIME units, of the write times of the file system an open file lies on:
// two seconds on FAT, ten milliseconds on exFAT, else 0 (times as fine as the file clock).
// 0 also when the system cannot tell.
QEM_PLATFORM_API ULONGLONG FileTimeStep(HANDLE hFile) noexcept;

}  // namespace platform

// Opens or creates a file. Access: GENERIC_READ, GENERIC_WRITE. Share: FILE_SHARE_*; a handle
// conflicting with an open one (this process; other processes through advisory locks) fails
// with ERROR_SHARING_VIOLATION. Dispositions: CREATE_NEW (ERROR_FILE_EXISTS when present),
// CREATE_ALWAYS and OPEN_ALWAYS (succeed with ERROR_ALREADY_EXISTS as last error when the file
// was there, else 0), OPEN_EXISTING and TRUNCATE_EXISTING (ERROR_FILE_NOT_FOUND, or
// ERROR_PATH_NOT_FOUND for a missing folder; TRUNCATE_EXISTING needs GENERIC_WRITE).
// Attributes NORMAL, ARCHIVE, TEMPORARY are accepted; READONLY creates a file without write
// permission. FILE_FLAG_DELETE_ON_CLOSE removes the file when this handle closes;
// FILE_FLAG_WRITE_THROUGH writes synchronously; a folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS (else ERROR_ACCESS_DENIED); FILE_FLAG_OVERLAPPED gives
// ERROR_INVALID_PARAMETER. lpSecurityAttributes only decides inheritance (bInheritHandle): an
// inheritable handle's value is its descriptor number, which a child started by CreateProcessA
// with bInheritHandles receives at the same number and can use as the same handle value.
// Returns INVALID_HANDLE_VALUE on failure.
QEM_PLATFORM_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                    DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                    HANDLE hTemplateFile) noexcept;
// CreateFileA for a UTF-16 name; a name that is not valid UTF-16 gives ERROR_INVALID_NAME.
QEM_PLATFORM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                    DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                    HANDLE hTemplateFile) noexcept;

// Reads up to the count; at the end of a file TRUE with 0 bytes read. A pipe whose writer is
// gone gives ERROR_BROKEN_PIPE. lpOverlapped must be null (else ERROR_INVALID_PARAMETER).
QEM_PLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                               LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) noexcept;
// Writes all bytes at the file pointer (past the end the file grows, the gap reads as zeros).
QEM_PLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) noexcept;

// Moves the file pointer; the distance is lDistanceToMove alone (signed) or, with
// lpDistanceToMoveHigh, the 64-bit value of both halves. Returns the low half of the new
// position (the high half in *lpDistanceToMoveHigh), INVALID_SET_FILE_POINTER on failure:
// ERROR_NEGATIVE_SEEK before the start (pointer unchanged), ERROR_INVALID_PARAMETER for a bad
// method or, without a high word, a position beyond 32 bits. A successful result that equals
// INVALID_SET_FILE_POINTER leaves the last error 0. Positions past the end are allowed.
QEM_PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                      PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) noexcept;
QEM_PLATFORM_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                       PLARGE_INTEGER lpNewFilePointer,
                                       DWORD dwMoveMethod) noexcept;
// Cuts or extends the file to the file pointer. Needs GENERIC_WRITE.
QEM_PLATFORM_API BOOL SetEndOfFile(HANDLE hFile) noexcept;
// Writes the file's data to the device. Needs GENERIC_WRITE, as on Windows.
QEM_PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile) noexcept;
// Low half of the size, the high half in *lpFileSizeHigh; INVALID_FILE_SIZE on failure (a
// size whose low half is 0xFFFFFFFF leaves the last error 0).
QEM_PLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) noexcept;
QEM_PLATFORM_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) noexcept;
// Times as FILETIME (UTC); any pointer may be null. The creation time is the birth time where
// the file system keeps one, else the last write time.
QEM_PLATFORM_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime,
                                  LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) noexcept;
// Sets access and write times (null or {0,0}: unchanged). The creation time cannot be set on
// Linux and is ignored. Needs GENERIC_WRITE.
QEM_PLATFORM_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                                  const FILETIME* lpLastAccessTime,
                                  const FILETIME* lpLastWriteTime) noexcept;
// Attributes, times and size as GetFileAttributesExA gives them, the volume serial (the low
// half of the device number), the link count and the file index (the inode): volume and
// index name the file itself, whatever path reached it.
QEM_PLATFORM_API BOOL GetFileInformationByHandle(HANDLE hFile,
                                                 LPBY_HANDLE_FILE_INFORMATION lpFileInformation) noexcept;
// FILE_TYPE_DISK, _CHAR, _PIPE; FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE for a bad handle.
QEM_PLATFORM_API DWORD GetFileType(HANDLE hFile) noexcept;

// Deletes a file: ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when missing, ERROR_ACCESS_DENIED
// for a folder or a read-only file, ERROR_SHARING_VIOLATION while a handle of this process
// holds it without FILE_SHARE_DELETE.
QEM_PLATFORM_API BOOL DeleteFileA(LPCSTR lpFileName) noexcept;
// Copies content, permissions and times. The target appears complete or not at all (written
// beside it, then renamed). bFailIfExists: ERROR_FILE_EXISTS when the target exists; a
// read-only target gives ERROR_ACCESS_DENIED.
QEM_PLATFORM_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                                BOOL bFailIfExists) noexcept;
// MoveFileExA with MOVEFILE_COPY_ALLOWED: an existing target gives ERROR_ALREADY_EXISTS.
QEM_PLATFORM_API BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) noexcept;
// Renames a file or folder. An existing target gives ERROR_ALREADY_EXISTS unless
// MOVEFILE_REPLACE_EXISTING (files only; a folder target gives ERROR_ACCESS_DENIED).
// Across file systems a file is copied and the source deleted with MOVEFILE_COPY_ALLOWED,
// else ERROR_NOT_SAME_DEVICE. MOVEFILE_WRITE_THROUGH syncs before returning. Other flags and
// a null target give ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                                  DWORD dwFlags) noexcept;

// Creates one folder: ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND when the
// parent is missing. Security attributes are ignored.
QEM_PLATFORM_API BOOL CreateDirectoryA(LPCSTR lpPathName,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttributes) noexcept;
// Removes an empty folder: ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file, ERROR_FILE_NOT_FOUND.
QEM_PLATFORM_API BOOL RemoveDirectoryA(LPCSTR lpPathName) noexcept;

// DIRECTORY, READONLY (files without owner write permission), HIDDEN (names beginning with
// '.'), or NORMAL; INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
QEM_PLATFORM_API DWORD GetFileAttributesA(LPCSTR lpFileName) noexcept;
// READONLY removes every write permission, its absence gives the owner write permission back;
// other attributes are accepted and have no effect (folders ignore READONLY too).
QEM_PLATFORM_API BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) noexcept;
// Attributes, times and size; only GetFileExInfoStandard (else ERROR_INVALID_PARAMETER).
QEM_PLATFORM_API BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                           LPVOID lpFileInformation) noexcept;
