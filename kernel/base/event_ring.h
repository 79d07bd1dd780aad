// CqemEventRing: the module events that modules report from any thread, taken one per timer tick.
//
// A first-in first-out ring of 100 events under its own lock. When it is full the newest event
// is dropped with a log line, so the events already waiting (a card removal among them) are
// never lost to a burst of later ones.
#pragma once

#include <array>
#include <mutex>

#include "platform/os/types.h"

class CqemEventRing {
 public:
  static constexpr DWORD kCapacity = 100;

  struct Event {
    DWORD dwCode = 0;
    LONG lWParam = 0;
    DWORD dwLParam = 0;
  };

  // Queues the event; false (and a log line) when the ring is full and the event is dropped.
  bool Push(DWORD code, LONG wParam, DWORD lParam) noexcept;
  // The oldest event: 0x21000001, or 0 when the ring is empty.
  DWORD Pop(Event& out) noexcept;
  // Drops the waiting events of the code whose lParam lies in first to last, the others keep
  // their order; how many went.
  DWORD Discard(DWORD code, DWORD first, DWORD last) noexcept;
  // Drops every waiting event (the kernel's shutdown).
  void Clear() noexcept;
  DWORD GetCount() const noexcept;

 private:
  mutable std::mutex m_lock;
  std::array<Event, kCapacity> m_events{};
  DWORD m_dwRead = 0;
  DWORD m_dwCount = 0;
};
