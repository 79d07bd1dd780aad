// Internal to platform/os: the kinds of waitable objects that the sync calls share between the
// in-process objects and the named objects of the session table.
#pragma once

#include <optional>

#include "platform/os/sync.h"

namespace platform::internal {

// SetEvent/ResetEvent reach every event through this.
class EventBase : public WaitableObject {
 public:
  virtual void Set(bool signalled) = 0;
};

// ReleaseMutex: false when the calling thread does not own the mutex.
class MutexBase : public WaitableObject {
 public:
  virtual bool Release(DWORD threadId) = 0;
};

// ReleaseSemaphore: false (and no change) when the count would pass the maximum.
class SemaphoreBase : public WaitableObject {
 public:
  virtual bool Release(LONG count, LONG* previous) = 0;
};

// An object whose state lives in the session table, where other processes change it. Waits on
// such objects test them with the table's lock held as well and sleep on the session's
// generation word (internal/session_table.h) instead of the process condition variable.
class SessionWaitable {
 public:
  virtual ~SessionWaitable() = default;
  // Gives back what IsSignalledFor took ahead (a named mutex is taken when tested, so nobody
  // can take it between the test and Acquire); called when a wait for all fails on another object.
  virtual void Forgo(DWORD threadId) noexcept = 0;
  // A named mutex: the death of its owner wakes nobody, so a wait on it re-tests now and then.
  virtual bool NeedsPolling() const noexcept { return false; }
  // A wait on this object alone, when it has a better way than the generic loop; nullopt else.
  virtual std::optional<DWORD> WaitAlone(DWORD milliseconds) noexcept { return std::nullopt; }
};

}  // namespace platform::internal
