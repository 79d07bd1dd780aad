// File handles: CreateFile and the calls that work on an open handle.
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "platform/os/internal/file_util.h"
#include "platform/os/internal/inherit.h"
#include "platform/os/internal/share_mode.h"
#include "platform/os/internal/utf.h"
#include "platform/os/last_error.h"

namespace platform {

// Gives Linux descriptors the behaviour of Windows file handles. CreateFileA and CreateFileW end
// in CreateFileImpl, which opens the file, wraps the descriptor in a FileObject, claims its place
// in the share table, truncates if asked, and only then hands out a handle. The other calls turn
// the handle back into its object with FindDescriptor, which can also adopt a descriptor inherited
// from the parent process, and then work on the descriptor. The file pointer is the kernel's own
// offset, so reads, writes, seeks and SetEndOfFile all share it.
DescriptorObject::DescriptorObject(int fd, DWORD access) noexcept : m_fd(fd), m_access(access) {}

DescriptorObject::~DescriptorObject() { CloseDescriptor(); }

// Can run twice: a subclass may close early, and the base destructor calls it again. Setting m_fd
// to -1 makes the second call do nothing, so a number the system has since given to another file
// is not closed by mistake.
void DescriptorObject::CloseDescriptor() noexcept {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// Reads the coarse clock on purpose. The precise clock runs ahead of it between ticks, so it could
// give a time later than the stamp of a write that follows.
FILETIME FileClockNow() noexcept {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return internal::FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

}  // namespace platform

namespace {

using platform::DescriptorObject;
namespace internal = platform::internal;

// A handle opened by CreateFile: a descriptor plus its place in the share table.
class FileObject final : public DescriptorObject {
 public:
  FileObject(int fd, DWORD access) noexcept : DescriptorObject(fd, access) {}

  ~FileObject() override {
    if (m_deleteOnClose) {
      // Only the file this handle opened: the name may have been reused meanwhile.
      struct stat st {};
      // This runs while the descriptor is still open. An open file keeps its inode number from
      // being reused, so equal device and inode numbers do mean the same file.
      if (stat(m_path.c_str(), &st) == 0 && st.st_dev == m_id.device && st.st_ino == m_id.inode)
        unlink(m_path.c_str());
    }
    // Close before leaving the share table, so nobody finds the table free while this
    // descriptor still holds its cross-process markers.
    CloseDescriptor();
  }

  internal::ShareLease& Lease() noexcept { return m_lease; }

  // The path must be absolute, because it is used only at close, when the working directory may
  // have changed. The id is the one taken from the open descriptor.
  void DeleteOnClose(std::string absolutePath, internal::FileId id) {
    m_path = std::move(absolutePath);
    m_id = id;
    m_deleteOnClose = true;
  }

 private:
  // Members are destroyed after the destructor body but before the base class. Leaving the close
  // to the base destructor would therefore release the lease first, which is why the body closes
  // the descriptor itself.
  internal::ShareLease m_lease;
  bool m_deleteOnClose = false;
  std::string m_path;
  internal::FileId m_id;
};

// A descriptor the parent handed down under this value becomes a file handle on first use.
std::shared_ptr<DescriptorObject> AdoptInherited(HANDLE handle) {
  // The result of a failed CreateFile must not be taken for a descriptor number.
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = internal::TakeInheritedDescriptor(platform::HandleToToken(handle));
  if (fd < 0) return nullptr;
  const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
  // The access rights come from the mode the descriptor was opened with: O_RDONLY gives
  // GENERIC_READ, O_WRONLY gives GENERIC_WRITE and O_RDWR gives both.
  const DWORD access =
      (mode != O_WRONLY ? GENERIC_READ : 0) | (mode != O_RDONLY ? GENERIC_WRITE : 0);
  auto file = std::make_shared<FileObject>(fd, access);
  if (!internal::InsertInheritable(file)) return nullptr;
  return file;
}

// Looks in the handle table first and tries adoption only when that finds nothing. Callers keep
// the returned shared pointer for the whole call, so the object and its descriptor outlive a close
// of the handle on another thread. On null the last error is already set, and callers just return
// their failure value.
std::shared_ptr<DescriptorObject> FindDescriptor(HANDLE handle) {
  auto object = platform::HandleGet<DescriptorObject>(handle);
  if (!object) object = AdoptInherited(handle);
  if (!object || object->Descriptor() < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

// Lets a caller set the error and leave in one statement; the false becomes FALSE in the functions
// that return BOOL.
bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

// With the working directory "/home/u", "a.txt" becomes "/home/u/a.txt". If the directory cannot
// be read or does not fit the buffer, the path comes back unchanged.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return path;
  // getcwd fills only the front of the buffer; without this cut the padding nulls would end up in
  // the middle of the joined path.
  cwd.resize(cwd.find('\0'));
  return cwd + "/" + path;
}

// open() with the fallbacks Windows access needs: a write-only handle on a file we may not
// read, and a handle without data access on a file we may not even read.
int OpenFile(const std::string& path, int accessMode, int flags, mode_t mode, bool wantRead,
             bool wantWrite) {
  int fd = open(path.c_str(), accessMode | flags, mode);
  // Only a permission error is worth a second try. A create is not retried, since its refusal
  // concerns the folder and a weaker access mode would not help.
  if (fd >= 0 || errno != EACCES || (flags & O_CREAT)) return fd;
  // Write handles are first opened O_RDWR. If the caller never asked to read, O_WRONLY is enough
  // for a file with write permission alone.
  if (accessMode == O_RDWR && !wantRead) return open(path.c_str(), O_WRONLY | flags, mode);
  if (accessMode == O_RDONLY && !wantRead && !wantWrite) {
    const int saved = errno;
    // An O_PATH descriptor needs no permission on the file itself. It serves fstat but not read or
    // write, which suits a handle opened without data access.
    fd = open(path.c_str(), O_PATH | (flags & O_CLOEXEC));
    if (fd < 0) errno = saved;
  }
  return fd;
}

HANDLE CreateFileImpl(const std::string& path, DWORD access, DWORD share,
                      LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags) {
  if ((flags & FILE_FLAG_OVERLAPPED) || disposition < CREATE_NEW ||
      disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool wantRead = (access & GENERIC_READ) != 0;
  const bool wantWrite = (access & GENERIC_WRITE) != 0;
  // Rejected before anything is opened, so the file keeps its content.
  if (disposition == TRUNCATE_EXISTING && !wantWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // What this handle will do with the file. The share table weighs it against what other handles
  // allow, and the other way round.
  const unsigned uses = (wantRead ? internal::kRead : 0) | (wantWrite ? internal::kWrite : 0) |
                        (deleteOnClose ? internal::kDelete : 0);
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // CREATE_ALWAYS may come with GENERIC_READ alone, yet ftruncate needs a writable descriptor. The
  // handle still refuses WriteFile, because CanWrite looks at the requested access and not at the
  // descriptor's mode.
  const int accessMode = wantWrite || truncates ? O_RDWR : O_RDONLY;
  // Inheritable or not, the descriptor is close-on-exec: only CreateProcess with bInheritHandles
  // hands it on, as Windows does.
  const bool inheritable = security && security->bInheritHandle;
  // O_NOCTTY keeps a terminal opened by name from becoming the controlling terminal of the
  // process.
  int openFlags = O_NOCTTY | O_CLOEXEC;
  if ((flags & FILE_FLAG_WRITE_THROUGH) && wantWrite) openFlags |= O_DSYNC;
  const mode_t createMode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  int fd = -1;
  bool existed = false;
  // Creating and opening are separate steps, so that existed tells truthfully which one happened.
  // O_EXCL makes the create fail if the name is there, and the plain open follows. Another process
  // can delete the file between the two, which starts a new round.
  for (int attempt = 0; fd < 0; ++attempt) {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      fd = OpenFile(path, accessMode, openFlags, 0, wantRead, wantWrite);
      existed = true;
    } else {
      fd =
          OpenFile(path, accessMode, openFlags | O_CREAT | O_EXCL, createMode, wantRead, wantWrite);
      if (fd < 0 && errno == EEXIST && disposition != CREATE_NEW) {
        fd = OpenFile(path, accessMode, openFlags, 0, wantRead, wantWrite);
        existed = true;
        // The count bounds the loop. A symbolic link to a missing target answers EEXIST to the
        // create and ENOENT to the open every time, and would otherwise spin forever.
        if (fd < 0 && errno == ENOENT && attempt < 8) continue;  // removed in between: create it
      } else {
        existed = false;
      }
    }
    if (fd < 0) {
      internal::SetPathError(path, errno);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (inheritable && (fd = internal::InheritableDescriptor(fd)) < 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  // From here the object owns the descriptor, so each early return below closes it through the
  // destructor.
  auto file = std::make_shared<FileObject>(fd, access);

  struct stat st {};
  if (fstat(fd, &st) != 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  // Linux opens a folder read-only without complaint, so the Windows refusal has to be made here.
  if (S_ISDIR(st.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const internal::FileId id{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)};
  // The table is keyed by device and inode, so two paths to one file meet in the same entry. The
  // mask keeps the three FILE_SHARE bits, 1, 2 and 4.
  if (!file->Lease().Acquire(fd, id, uses, share & 7u)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Truncate only once the share check allowed this handle: a refused open changes nothing.
  if (existed && truncates && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  // Set only after the share check, so an open refused for sharing does not delete the file.
  if (deleteOnClose) file->DeleteOnClose(AbsolutePath(path), id);

  const DWORD token =
      inheritable ? internal::InsertInheritable(file) : platform::HandleInsert(file);
  if (token == 0) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  const bool reportExisting =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // OPEN_ALWAYS on a file that was there succeeds with ERROR_ALREADY_EXISTS; on a new file the
  // error is cleared. Callers tell the two apart only by this value.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return platform::TokenToHandle(token);
}

// Moves the descriptor's offset; `limit` is the largest position the caller can be told.
bool Seek(int fd, std::int64_t distance, DWORD method, std::int64_t limit, std::int64_t& position) {
  std::int64_t base = 0;
  switch (method) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = lseek(fd, 0, SEEK_CUR);
      if (base < 0) return platform::SetLastErrorFromErrno(), false;
      break;
    case FILE_END: {
      struct stat st {};
      if (fstat(fd, &st) != 0) return platform::SetLastErrorFromErrno(), false;
      base = st.st_size;
      break;
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  // Only a positive distance can overflow, as base is never negative here. The test subtracts
  // instead of adding because signed overflow is undefined.
  if (distance > 0 && base > std::numeric_limits<std::int64_t>::max() - distance)
    return Fail(ERROR_INVALID_PARAMETER);
  const std::int64_t target = base + distance;
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (target > limit) return Fail(ERROR_INVALID_PARAMETER);
  if (lseek(fd, target, SEEK_SET) < 0) return platform::SetLastErrorFromErrno(), false;
  position = target;
  return true;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) noexcept {
  return internal::Guarded(INVALID_HANDLE_VALUE, [&] {
    return CreateFileImpl(internal::NativePath(lpFileName), dwDesiredAccess, dwShareMode,
                          lpSecurityAttributes, dwCreationDisposition, dwFlagsAndAttributes);
  });
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) noexcept {
  // The name is converted to UTF-8 and then takes the same path as in CreateFileA, so both share
  // every rule of CreateFileImpl.
  return internal::Guarded(INVALID_HANDLE_VALUE, [&] {
    const auto name = internal::Utf8FromUtf16(lpFileName);
    if (!name) {
      SetLastError(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
    return CreateFileImpl(internal::NativePath(name->c_str()), dwDesiredAccess, dwShareMode,
                          lpSecurityAttributes, dwCreationDisposition, dwFlagsAndAttributes);
  });
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Cleared before any check, so a caller that ignores the result does not pick up a stale
    // count.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) return Fail(ERROR_INVALID_PARAMETER);
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    if (!file->CanRead()) return Fail(ERROR_ACCESS_DENIED);
    auto* out = static_cast<char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
      // One read answers a pipe with what it has; only a full chunk asks for more.
      const std::size_t chunk = std::min<std::size_t>(nNumberOfBytesToRead - total, 1u << 30);
      const ssize_t got = read(file->Descriptor(), out + total, chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        // An error after some full chunks still reports the bytes already placed in the buffer.
        if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
        return platform::SetLastErrorFromErrno(), FALSE;
      }
      total += static_cast<DWORD>(got);
      // A short count ends the loop: it is the end of a file, or all a pipe holds now. Asking
      // again could block although there is data to return.
      if (static_cast<std::size_t>(got) < chunk) {
        struct stat st {};
        // Zero bytes from a pipe or socket mean the other side has closed. If an earlier chunk did
        // bring data, that is returned as success and the next call reports the broken pipe.
        if (got == 0 && total == 0 && fstat(file->Descriptor(), &st) == 0 &&
            (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
          return Fail(ERROR_BROKEN_PIPE);
        break;
      }
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
    return TRUE;
  });
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) return Fail(ERROR_INVALID_PARAMETER);
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    const auto* in = static_cast<const char*>(lpBuffer);
    DWORD total = 0;
    // A short write is not the end here, unlike in ReadFile: the loop goes on from the first
    // unwritten byte until all are out or write fails.
    while (total < nNumberOfBytesToWrite) {
      const std::size_t chunk = std::min<std::size_t>(nNumberOfBytesToWrite - total, 1u << 30);
      const ssize_t put = write(file->Descriptor(), in + total, chunk);
      if (put < 0) {
        if (errno == EINTR) continue;
        if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
        return platform::SetLastErrorFromErrno(), FALSE;
      }
      total += static_cast<DWORD>(put);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
    return TRUE;
  });
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) noexcept {
  return internal::Guarded<DWORD>(INVALID_SET_FILE_POINTER, [&]() -> DWORD {
    auto file = FindDescriptor(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    std::int64_t distance = lDistanceToMove;
    std::int64_t limit = 0xFFFFFFFFll;
    if (lpDistanceToMoveHigh) {
      // The low half is cast to DWORD so that its sign does not spill over the high half. High -1
      // with low 0xFFFFFFF6 gives -10. Without a high pointer the 32-bit distance is
      // sign-extended, so -10 alone means the same.
      distance = static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
          static_cast<DWORD>(lDistanceToMove));
      limit = std::numeric_limits<std::int64_t>::max();
    }
    std::int64_t position = 0;
    if (!Seek(file->Descriptor(), distance, dwMoveMethod, limit, position))
      return INVALID_SET_FILE_POINTER;
    // Position 0x100000005 returns 5 and stores 1 here.
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position & 0xFFFFFFFFu);
  });
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    std::int64_t position = 0;
    if (!Seek(file->Descriptor(), liDistanceToMove.QuadPart, dwMoveMethod,
              std::numeric_limits<std::int64_t>::max(), position))
      return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
  });
}

BOOL SetEndOfFile(HANDLE hFile) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    // The current offset becomes the size: at offset 10 a file of 100 bytes shrinks to 10, and one
    // of 4 bytes grows to 10. Pipes have no offset, so lseek fails and its error is reported.
    const off_t position = lseek(file->Descriptor(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->Descriptor(), position) != 0)
      return platform::SetLastErrorFromErrno(), FALSE;
    return TRUE;
  });
}

// fsync errors EINVAL and EROFS count as success, since there is nothing to write out; other
// errors fail the call.
BOOL FlushFileBuffers(HANDLE hFile) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    // Pipes and terminals have nothing to sync.
    if (fsync(file->Descriptor()) != 0 && errno != EINVAL && errno != EROFS)
      return platform::SetLastErrorFromErrno(), FALSE;
    return TRUE;
  });
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpFileSize) return Fail(ERROR_INVALID_PARAMETER);
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    struct stat st {};
    if (fstat(file->Descriptor(), &st) != 0) return platform::SetLastErrorFromErrno(), FALSE;
    // Linux gives folders a size of their own, which is hidden here as 0.
    lpFileSize->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    return TRUE;
  });
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) noexcept {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  // A file of 5 GiB, 0x140000000 bytes, gives 1 in the high half and 0x40000000 in the low half.
  const auto value = static_cast<std::uint64_t>(size.QuadPart);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(value >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value & 0xFFFFFFFFu);
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    internal::FileFacts facts;
    if (!internal::QueryFacts(file->Descriptor(), "", facts))
      return platform::SetLastErrorFromErrno(), FALSE;
    // Outputs are written only after the query succeeded, so a failure leaves the caller's values
    // alone.
    if (lpCreationTime) *lpCreationTime = facts.creation;
    if (lpLastAccessTime) *lpLastAccessTime = facts.lastAccess;
    if (lpLastWriteTime) *lpLastWriteTime = facts.lastWrite;
    return TRUE;
  });
}

namespace platform {

ULONGLONG FileTimeStep(HANDLE hFile) noexcept {
  return internal::Guarded<ULONGLONG>(0, [&]() -> ULONGLONG {
    auto file = FindDescriptor(hFile);
    struct statfs facts {};
    if (!file || fstatfs(file->Descriptor(), &facts) != 0) return 0;
    constexpr long kFat = 0x4d44;           // MSDOS_SUPER_MAGIC (vfat, msdos)
    constexpr long kExFat = 0x2011BAB0;     // EXFAT_SUPER_MAGIC
    // FILETIME counts steps of 100 ns, 10,000,000 to the second: two seconds are 20,000,000 and
    // ten milliseconds are 100,000.
    if (facts.f_type == kFat) return 2 * 10000000ULL;
    if (facts.f_type == kExFat) return 100000ULL;
    return 0;
  });
}

}  // namespace platform

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpFileInformation) return Fail(ERROR_INVALID_PARAMETER);
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    internal::FileFacts facts;
    if (!internal::QueryFacts(file->Descriptor(), "", facts))
      return platform::SetLastErrorFromErrno(), FALSE;
    struct stat st {};
    // A separate fstat, used only for the link count; the other fields come from the facts queried
    // above.
    if (fstat(file->Descriptor(), &st) != 0) return platform::SetLastErrorFromErrno(), FALSE;
    BY_HANDLE_FILE_INFORMATION& out = *lpFileInformation;
    out.dwFileAttributes = facts.attributes;
    out.ftCreationTime = facts.creation;
    out.ftLastAccessTime = facts.lastAccess;
    out.ftLastWriteTime = facts.lastWrite;
    out.dwVolumeSerialNumber = static_cast<DWORD>(facts.device & 0xFFFFFFFFu);
    out.nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(facts.size & 0xFFFFFFFFu);
    out.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    // The inode is split like the size: 0x100000002 gives high 1 and low 2.
    out.nFileIndexHigh = static_cast<DWORD>(facts.inode >> 32);
    out.nFileIndexLow = static_cast<DWORD>(facts.inode & 0xFFFFFFFFu);
    return TRUE;
  });
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto file = FindDescriptor(hFile);
    if (!file) return FALSE;
    if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    auto convert = [](const FILETIME* time) {
      struct timespec ts {
        // UTIME_OMIT makes futimens leave that one time as it is, so either time can be set
        // without reading the other first.
        0, UTIME_OMIT
      };
      // Null, zero and all-ones mean "leave it" on Windows.
      if (!time || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0) ||
          (time->dwLowDateTime == 0xFFFFFFFFu && time->dwHighDateTime == 0xFFFFFFFFu))
        return ts;
      std::int64_t seconds = 0, nanoseconds = 0;
      internal::UnixFromFileTime(*time, seconds, nanoseconds);
      ts.tv_sec = static_cast<time_t>(seconds);
      ts.tv_nsec = static_cast<long>(nanoseconds);
      return ts;
    };
    // futimens fixes the order: access time first, then write time.
    const struct timespec times[2] = {convert(lpLastAccessTime), convert(lpLastWriteTime)};
    if (futimens(file->Descriptor(), times) != 0) return platform::SetLastErrorFromErrno(), FALSE;
    return TRUE;
  });
}

DWORD GetFileType(HANDLE hFile) noexcept {
  return internal::Guarded<DWORD>(FILE_TYPE_UNKNOWN, [&]() -> DWORD {
    auto file = FindDescriptor(hFile);
    if (!file) return FILE_TYPE_UNKNOWN;
    struct stat st {};
    if (fstat(file->Descriptor(), &st) != 0)
      return platform::SetLastErrorFromErrno(), FILE_TYPE_UNKNOWN;
    // Cleared before sorting by type, so that FILE_TYPE_UNKNOWN with error 0 means an unlisted
    // kind of file, and with another error a failed call.
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
  });
}
