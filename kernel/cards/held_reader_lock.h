// CqemHeldReaderLock: the named reader mutex held for the whole process by a thread of its own.
//
// The kernel takes a reader's lock on one thread (an identification, a job's first card call)
// and gives its last level back on whatever thread finishes with the card, while a mutex can
// only be released by the thread that owns it. A lock given back on another thread stayed owned
// for good, and every later taker, in this process or another, timed out. The holder thread owns
// the mutex from Take until the object goes; a process that dies still abandons it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/types.h"

class CqemHeldReaderLock {
 public:
  // Waits up to waitMs for the mutex `name` on the holder thread. The lock when it was owned
  // (WAIT_OBJECT_0 or WAIT_ABANDONED_0, in waited), else nullptr with WAIT_TIMEOUT or
  // WAIT_FAILED in waited.
  static std::unique_ptr<CqemHeldReaderLock> Take(const char* name, DWORD waitMs, DWORD& waited);

  CqemHeldReaderLock(const CqemHeldReaderLock&) = delete;
  CqemHeldReaderLock& operator=(const CqemHeldReaderLock&) = delete;
  // Gives the mutex back on the holder thread and waits for that thread's end.
  ~CqemHeldReaderLock();

 private:
  CqemHeldReaderLock() = default;
  void Hold(std::string name, DWORD waitMs) noexcept;

  std::mutex m_guard;
  std::condition_variable m_changed;
  bool m_decided = false;
  bool m_giveBack = false;
  DWORD m_waited = 0;
  std::thread m_holder;
};
