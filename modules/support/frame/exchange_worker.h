// CqemExchangeWorker: one network exchange on a thread of its own, the caller's wait with its
// time-out (the caller's messages dispatched meanwhile) and the stop from any thread.
//
// The work owns what it touches (it captures shared state), so a stop that cannot end it at
// once never frees what it still uses: Stop waits at most kStopWait for it and then lets it
// finish alone. Stop's abort function closes what the work blocks on (internet handles, a
// socket), which is how a blocked exchange is made to return.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/os/types.h"

class CqemExchangeWorker final {
 public:
  static constexpr std::chrono::milliseconds kStopWait{1000};

  CqemExchangeWorker() = default;
  // Stops a work that still runs (without an abort function).
  ~CqemExchangeWorker();
  CqemExchangeWorker(const CqemExchangeWorker&) = delete;
  CqemExchangeWorker& operator=(const CqemExchangeWorker&) = delete;

  // Runs work on a new thread; false when no thread could be made (or one still runs).
  bool Start(std::function<void()> work);
  // Until the work has ended or seconds have passed, dispatching the calling thread's queued
  // messages (a dialog that the work shows through the GUI thread needs them). true when it
  // ended.
  bool Wait(DWORD seconds);
  // From any thread: abort (may be empty) unless the work has ended, then at most kStopWait
  // for its end. Afterwards no thread is held. true when the work had ended.
  bool Stop(const std::function<void()>& abort);
  // From any thread, while Wait may run: Wait returns (false) at once. The work goes on.
  void Interrupt() noexcept;
  bool Done() const noexcept;
  bool Running() const noexcept;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};
