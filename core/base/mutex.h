// CqemMutex: the library's lock around the PC/SC binding, with a wait that a destructor can stop.
#pragma once

#include <atomic>

#include "platform/os/types.h"

inline constexpr DWORD QEM_MUTEX_FAILED = 0x10090000u;

class CqemMutex {
 public:
  // Creates the mutex (a name makes it visible to other processes of the session). Throws
  // CqemException "Unable to create Mutex object" when it cannot be created.
  explicit CqemMutex(const char* name = nullptr, BOOL initialOwner = FALSE);
  CqemMutex(const CqemMutex&) = delete;
  CqemMutex& operator=(const CqemMutex&) = delete;
  // Stops every Lock still waiting, waits in 200 ms steps until none is left, then releases
  // and closes the mutex. No thread may start a Lock once destruction has begun.
  ~CqemMutex();

  // 0 when the mutex was acquired within the time (a mutex abandoned by a thread that ended
  // while holding it counts as acquired), else 0x10090000.
  DWORD TryLock(DWORD milliseconds) noexcept;
  // Waits in slices of 500 ms until the mutex is acquired (0) or the destructor stops the wait
  // (0x10090000: not acquired).
  DWORD Lock() noexcept;
  // 0, or 0x10090000 when this thread does not hold the mutex.
  DWORD Unlock() noexcept;
  // true while a thread is inside Lock.
  bool IsWaiting() const noexcept { return m_nWaiting.load() > 0; }

 private:
  HANDLE m_hMutex;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nWaiting{0};  // a count: several threads may wait at once
};
