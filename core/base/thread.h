// CqemThread: the worker-thread object of the kernel and the modules (start, stop, stop flag).
//
// The work is Run: a derived class overrides it, or a function bound at construction supplies
// it (none: Run answers 0x10100000). Run polls IsStopRequested. The thread is always joined
// before the object goes away, and Start never runs a second thread beside a first one.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/types.h"

inline constexpr DWORD QEM_THREAD_FAILED = 0x10090000u;
inline constexpr DWORD QEM_THREAD_NO_WORK = 0x10100000u;

class CqemThread {
 public:
  enum State : LONG { kStopped = 0, kRunning = 1, kStopping = 2 };  // 2 also: start failed

  explicit CqemThread(std::function<DWORD(CqemThread&)> work = {});
  CqemThread(const CqemThread&) = delete;
  CqemThread& operator=(const CqemThread&) = delete;
  // Requests a stop and waits for the thread to end. A derived class whose Run uses its own
  // members calls Stop(0) in its destructor, before those members go.
  virtual ~CqemThread();

  // Clears the stop flag and starts Run on a new thread, returning once it runs: 0, or
  // 0x10090000 when it cannot be started or a thread is running without a stop request. A
  // thread still ending after a stop request is waited for first.
  virtual DWORD Start();
  // Waits 100 ms for the thread to end; an ended thread is released (0). A running one gets
  // the stop request; timeout 1 returns at once (state 2 until the thread ends), 0 waits
  // without limit, another value up to that many milliseconds. 0, or 0x10090000 when no thread
  // was started.
  virtual DWORD Stop(DWORD timeout);
  DWORD StopNoWait() { return Stop(1); }

  bool IsStopRequested() const noexcept;
  LONG GetState() const noexcept;
  // Run's result of the last thread that ended.
  DWORD GetResult() const noexcept;

 protected:
  // The work; the default calls the bound function.
  virtual DWORD Run();

 private:
  struct Shared;

  // Waits until the thread has ended (up to timeout ms, INFINITE without limit); true if so.
  bool WaitEnded(DWORD timeout);
  // State 2 while a thread asked to stop has not ended yet.
  void MarkStopping();

  std::function<DWORD(CqemThread&)> m_work;
  std::shared_ptr<Shared> m_shared;
  std::jthread m_thread;  // last: joined before anything else goes
};
