// File mappings on memfds: creation, naming through the session table, inheritance and views.
#include "platform/os/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/os/file.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/internal/inherit.h"
#include "platform/os/internal/session_table.h"
#include "platform/os/last_error.h"

namespace platform {
namespace {

namespace internal = platform::internal;

// One handle's mapping: its own descriptor (so an inheritable handle's value can be that
// number), and for a named one this process's place among the record's holders.
class MappingObject final : public DescriptorObject {
 public:
  // No GENERIC_* access: ReadFile and WriteFile do not work on a mapping, as on Windows.
  MappingObject(int fd, std::uint64_t size, bool writable,
                std::shared_ptr<internal::SessionMember> member)
      : DescriptorObject(fd, 0), m_size(size), m_bWritable(writable), m_member(std::move(member)) {}

  std::uint64_t Size() const noexcept { return m_size; }
  bool Writable() const noexcept { return m_bWritable; }

 private:
  // Fixed when the handle is made. MapViewOfFile checks its offsets and lengths against this
  // number and does not ask the descriptor again.
  const std::uint64_t m_size;
  // Decides whether a FILE_MAP_WRITE view is allowed. It belongs to the handle, so two handles to
  // the same memory can differ here.
  const bool m_bWritable;
  // Null for unnamed and adopted mappings. Otherwise it keeps this process among the name's
  // holders for as long as this object lives.
  const std::shared_ptr<internal::SessionMember> m_member;
};

// UnmapViewOfFile gets an address alone, while munmap also needs the length, so each live view's
// length is remembered here under its start address.
struct Views {
  std::mutex mutex;
  std::map<const void*, std::size_t> lengths;
};

Views& TheViews() {
  static auto* views = new Views;  // never destroyed: views may be unmapped during exit
  return *views;
}

// Sets the error and returns null in one expression, so failing paths can write `return
// Fail(...)`.
HANDLE Fail(DWORD code) {
  SetLastError(code);
  return nullptr;
}

// "Local\Foo" and "Foo" give the same key, "Foo". The match is case-sensitive, and any other
// prefix stays part of the name.
std::string NameKey(std::string_view name) {
  constexpr std::string_view kLocal = "Local\\";
  if (name.starts_with(kLocal)) name.remove_prefix(kLocal.size());
  return std::string(name);
}

// Wraps a descriptor into a handle: an inheritable one under its own number.
HANDLE Insert(int fd, std::uint64_t size, bool writable,
              std::shared_ptr<internal::SessionMember> member, bool inheritable, DWORD lastError) {
  if (inheritable && (fd = internal::InheritableDescriptor(fd)) < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  auto mapping = std::make_shared<MappingObject>(fd, size, writable, std::move(member));
  const DWORD token = inheritable ? internal::InsertInheritable(mapping) : HandleInsert(mapping);
  if (token == 0) return Fail(ERROR_TOO_MANY_OPEN_FILES);
  // Written on success too: a caller of CreateFileMappingA tells a new mapping from an existing
  // one by ERROR_SUCCESS against ERROR_ALREADY_EXISTS, so a stale value must not remain.
  SetLastError(lastError);
  return TokenToHandle(token);
}

bool WritableProtection(DWORD protect) {
  return protect == PAGE_READWRITE || protect == PAGE_WRITECOPY;
}

HANDLE Create(LPSECURITY_ATTRIBUTES security, DWORD protect, std::uint64_t size, LPCSTR name) {
  const bool inheritable = security && security->bInheritHandle;
  const bool writable = WritableProtection(protect);
  auto makeMemory = [&]() -> int {
    // Close-on-exec keeps the memory out of started programs by default; an inheritable handle
    // gets its descriptor through InheritableDescriptor in Insert.
    const int fd = memfd_create("qem-mapping", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // A new memfd is empty. Extending it gives the mapping its size, and the added bytes read as
    // zero. The cast fits because CreateFileMappingA refuses sizes above INT64_MAX.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      // close may overwrite errno, which the caller turns into the last error.
      const int saved = errno;
      close(fd);
      errno = saved;
      return -1;
    }
    return fd;
  };
  if (!name || !*name) {
    const int fd = makeMemory();
    if (fd < 0) return SetLastErrorFromErrno(), nullptr;
    return Insert(fd, size, writable, nullptr, inheritable, ERROR_SUCCESS);
  }
  const std::string key = NameKey(name);
  if (key.size() > internal::kSessionNameMax) return Fail(ERROR_FILENAME_EXCED_RANGE);
  if (!internal::SessionAvailable()) return Fail(ERROR_NOT_SUPPORTED);
  std::shared_ptr<internal::SessionMember> member;  // released after the lock
  int fd = -1;
  DWORD lastError = ERROR_SUCCESS;
  bool recordWritable = writable;
  {
    // Lookup, claim and join happen under one guard, so two creators of the same name cannot both
    // find it free and claim it.
    internal::SessionGuard guard;
    int slot = internal::SessionFind(key);
    if (slot >= 0) {
      internal::SessionRecord& record = internal::SessionSlot(slot);
      if (record.kind != static_cast<std::uint32_t>(internal::SessionKind::Mapping))
        return Fail(ERROR_INVALID_HANDLE);
      if ((fd = internal::SessionOpenMapping(slot)) < 0) return SetLastErrorFromErrno(), nullptr;
      // The record wins over the arguments. Asking for 8192 bytes of PAGE_READONLY under a name
      // recorded with 4096 and PAGE_READWRITE gives a writable handle of 4096 bytes.
      size = record.size;
      recordWritable = WritableProtection(record.protection);
      lastError = ERROR_ALREADY_EXISTS;
    } else {
      if ((fd = makeMemory()) < 0) return SetLastErrorFromErrno(), nullptr;
      if ((slot = internal::SessionClaim(key)) < 0) {
        close(fd);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
      }
      internal::SessionRecord& record = internal::SessionSlot(slot);
      record.size = size;
      record.protection = protect;
    }
    member = internal::SessionJoin(slot, fd);
    if (!member) {
      // lastError also tells who made the record: ERROR_SUCCESS here means this call claimed the
      // slot and must give it back. An existing record belongs to its other holders and stays.
      if (lastError == ERROR_SUCCESS) internal::SessionAbandonClaim(slot);
      close(fd);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Set after the join has succeeded, so a claim that is abandoned was never marked as a
    // mapping. For an existing record this rewrites the same value.
    internal::SessionSlot(slot).kind = static_cast<std::uint32_t>(internal::SessionKind::Mapping);
  }
  return Insert(fd, size, recordWritable, std::move(member), inheritable, lastError);
}

HANDLE Open(DWORD access, bool inheritable, LPCSTR name) {
  if (!name || !*name) return Fail(ERROR_INVALID_PARAMETER);
  const std::string key = NameKey(name);
  // A name too long for CreateFileMappingA cannot have been recorded, so here it is simply not
  // found.
  if (key.size() > internal::kSessionNameMax || !internal::SessionAvailable())
    return Fail(ERROR_FILE_NOT_FOUND);
  std::shared_ptr<internal::SessionMember> member;
  int fd = -1;
  std::uint64_t size = 0;
  bool writable = false;
  {
    internal::SessionGuard guard;
    const int slot = internal::SessionFind(key);
    if (slot < 0) return Fail(ERROR_FILE_NOT_FOUND);
    internal::SessionRecord& record = internal::SessionSlot(slot);
    if (record.kind != static_cast<std::uint32_t>(internal::SessionKind::Mapping))
      return Fail(ERROR_INVALID_HANDLE);
    if ((fd = internal::SessionOpenMapping(slot)) < 0) return SetLastErrorFromErrno(), nullptr;
    size = record.size;
    // Both the mapping and the requested access must permit writing. FILE_MAP_READ (4) on a
    // PAGE_READWRITE mapping gives 4 & 2 = 0, so this handle refuses write views though the memory
    // allows them.
    writable = WritableProtection(record.protection) && (access & FILE_MAP_WRITE) != 0;
    if (!(member = internal::SessionJoin(slot, fd))) {
      close(fd);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  return Insert(fd, size, writable, std::move(member), inheritable, ERROR_SUCCESS);
}

// A mapping the parent handed down under this value becomes a handle on first use.
std::shared_ptr<MappingObject> AdoptInherited(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = internal::TakeInheritedDescriptor(HandleToToken(handle));
  if (fd < 0) return nullptr;
  struct stat st {};
  // A memfd reports itself as a regular file, so this turns away pipes, sockets and other
  // descriptors that came under the number.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // No record is consulted for an adopted mapping: its size comes from the file and its
  // writability from the mode the descriptor was opened with.
  const bool writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  auto mapping = std::make_shared<MappingObject>(fd, static_cast<std::uint64_t>(st.st_size),
                                                 writable, nullptr);
  // Once inserted, the next MapViewOfFile finds the mapping through HandleGet and does not come
  // here again.
  if (!internal::InsertInheritable(mapping)) return nullptr;
  return mapping;
}

}  // namespace
}  // namespace platform

using platform::internal::Guarded;

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                          DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                          LPCSTR lpName) noexcept {
  if (hFile != INVALID_HANDLE_VALUE) return platform::Fail(ERROR_NOT_SUPPORTED);
  // The protection sits in the low byte; SEC_COMMIT lies above it and drops out: 0x08000004
  // becomes 0x04, PAGE_READWRITE.
  const DWORD protect = flProtect & 0xFFu;
  const std::uint64_t size =
      (static_cast<std::uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (size == 0 ||
      (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) ||
      size > static_cast<std::uint64_t>(INT64_MAX)) {
    return platform::Fail(ERROR_INVALID_PARAMETER);
  }
  return Guarded<HANDLE>(
      nullptr, [&] { return platform::Create(lpFileMappingAttributes, protect, size, lpName); });
}

HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(
      nullptr, [&] { return platform::Open(dwDesiredAccess, bInheritHandle != FALSE, lpName); });
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) noexcept {
  return Guarded<LPVOID>(nullptr, [&]() -> LPVOID {
    auto mapping = platform::HandleGet<platform::MappingObject>(hFileMappingObject);
    if (!mapping) mapping = platform::AdoptInherited(hFileMappingObject);
    if (!mapping) return platform::Fail(ERROR_INVALID_HANDLE);
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) != 0)
      return platform::Fail(ERROR_MAPPED_ALIGNMENT);
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflowing
    // offset + length. With a size of 8192 and offset 4096, a request for 8192 exceeds the
    // remaining 4096 and fails.
    if (offset >= mapping->Size() || dwNumberOfBytesToMap > mapping->Size() - offset) {
      return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    const std::size_t length =
        dwNumberOfBytesToMap ? dwNumberOfBytesToMap : mapping->Size() - offset;
    // FILE_MAP_ALL_ACCESS contains the copy bit as well as the write bit, so write has to win;
    // otherwise full access would give a private view whose changes nobody else sees.
    const bool copy =
        (dwDesiredAccess & FILE_MAP_COPY) != 0 && (dwDesiredAccess & FILE_MAP_WRITE) == 0;
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    // A copy view passes even on a read-only mapping, since its writes go to private pages and
    // never reach the shared memory.
    if (write && !mapping->Writable()) return platform::Fail(ERROR_ACCESS_DENIED);
    const int protection = write || copy ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, length, protection, copy ? MAP_PRIVATE : MAP_SHARED,
                      mapping->Descriptor(), static_cast<off_t>(offset));
    if (view == MAP_FAILED) return platform::SetLastErrorFromErrno(), nullptr;
    platform::Views& views = platform::TheViews();
    std::lock_guard lock(views.mutex);
    try {
      views.lengths[view] = length;
    } catch (...) {
      munmap(view, length);
      throw;
    }
    return view;
  });
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    platform::Views& views = platform::TheViews();
    std::lock_guard lock(views.mutex);
    // Only the exact start address matches; a pointer into the middle of a view is refused.
    const auto it = views.lengths.find(lpBaseAddress);
    if (it == views.lengths.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // Unmapping and erasing stay under one lock. Once munmap returns, another thread's mmap may
    // get the same address; its new entry must wait until the old one is gone, or the erase would
    // remove it.
    munmap(const_cast<void*>(it->first), it->second);
    views.lengths.erase(it);
    return TRUE;
  });
}
