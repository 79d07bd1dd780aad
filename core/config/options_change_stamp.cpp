// The change count: one 64-bit counter at the start of a named page of the session.
#include "core/config/options_change_stamp.h"

#include <new>

#include "platform/os/file_mapping.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"

namespace {

// Session-wide, like the server's class registration.
constexpr char kStampName[] = "Quillbox.OptionsO.ChangeCount";
// Publish and Open map the same size; only the counter at the start of the page is used.
constexpr DWORD kPageBytes = 4096;

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the count is read across processes");

}  // namespace

CqemOptionsChangeStamp::~CqemOptionsChangeStamp() { Close(); }

bool CqemOptionsChangeStamp::Publish() noexcept {
  if (m_count) return true;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kPageBytes, kStampName);
  // The last error must be read before another system call can overwrite it. An existing page also
  // gives a valid handle, so the handle alone does not tell the two cases apart.
  const bool existed = mapping && GetLastError() == ERROR_ALREADY_EXISTS;
  if (!mapping) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kPageBytes);
  if (!view) {
    static_cast<void>(CloseHandle(mapping));
    return false;
  }
  // The members are set only once both steps have succeeded, so a failed Publish leaves the object
  // closed and it can be tried again.
  m_mapping = mapping;
  // A new page is zero-filled: the counter starts at 0; an existing one keeps its count.
  m_count = existed ? static_cast<std::atomic<std::uint64_t>*>(view) : new (view) std::atomic<std::uint64_t>(0);
  return true;
}

bool CqemOptionsChangeStamp::Open() noexcept {
  if (m_count) return true;
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kStampName);
  if (!mapping) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPageBytes);
  if (!view) {
    static_cast<void>(CloseHandle(mapping));
    return false;
  }
  m_mapping = mapping;
  m_count = static_cast<std::atomic<std::uint64_t>*>(view);
  return true;
}

void CqemOptionsChangeStamp::Close() noexcept {
  // The view goes before its mapping handle. Clearing both members afterwards makes a second
  // Close, such as the destructor's, do nothing.
  if (m_count) static_cast<void>(UnmapViewOfFile(m_count));
  if (m_mapping) static_cast<void>(CloseHandle(m_mapping));
  m_count = nullptr;
  m_mapping = nullptr;
}

std::uint64_t CqemOptionsChangeStamp::Current() const noexcept {
  return m_count ? m_count->load(std::memory_order_acquire) : 0;
}

void CqemOptionsChangeStamp::Count() noexcept {
  // Only for an object opened by Publish: Open maps the page for reading, and an increment through
  // that view would fault.
  if (m_count) m_count->fetch_add(1, std::memory_order_acq_rel);
}
