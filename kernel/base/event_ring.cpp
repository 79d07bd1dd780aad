// The module event ring: a counted ring, so a full ring can be told from an empty one.
#include "kernel/base/event_ring.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "kernel/base/kernel_statics.h"

bool CqemEventRing::Push(DWORD code, LONG wParam, DWORD lParam) noexcept {
  {
    std::lock_guard lock(m_lock);
    if (m_dwCount < kCapacity) {
      m_events[(m_dwRead + m_dwCount) % kCapacity] = Event{code, wParam, lParam};
      ++m_dwCount;
      return true;
    }
  }
  // Logged outside the ring's lock: no other lock is taken while it is held.
  char line[96];
  std::snprintf(line, sizeof line, "Module event ring full, event 0x%08X dropped",
                static_cast<unsigned>(code));
  CqemKernelLog().WriteLine(line);
  return false;
}

DWORD CqemEventRing::Pop(Event& out) noexcept {
  std::lock_guard lock(m_lock);
  if (m_dwCount == 0) return 0;
  out = m_events[m_dwRead];
  m_events[m_dwRead] = Event{};
  m_dwRead = (m_dwRead + 1) % kCapacity;
  --m_dwCount;
  return QEM_S_OK;
}

DWORD CqemEventRing::Discard(DWORD code, DWORD first, DWORD last) noexcept {
  std::lock_guard lock(m_lock);
  DWORD kept = 0;
  for (DWORD i = 0; i < m_dwCount; ++i) {
    const Event event = m_events[(m_dwRead + i) % kCapacity];
    if (event.dwCode == code && event.dwLParam >= first && event.dwLParam <= last) continue;
    m_events[(m_dwRead + kept++) % kCapacity] = event;
  }
  const DWORD dropped = m_dwCount - kept;
  for (DWORD i = kept; i < m_dwCount; ++i) m_events[(m_dwRead + i) % kCapacity] = Event{};
  m_dwCount = kept;
  return dropped;
}

void CqemEventRing::Clear() noexcept {
  std::lock_guard lock(m_lock);
  m_events.fill(Event{});
  m_dwRead = 0;
  m_dwCount = 0;
}

DWORD CqemEventRing::GetCount() const noexcept {
  std::lock_guard lock(m_lock);
  return m_dwCount;
}
