// A call sent to a peer and waiting for its answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/automation/internal/wire.h"

namespace platform::automation {

struct PumpThread;

struct PendingCall {
  PendingCall() = default;
  ~PendingCall();  // its value list's room stays with the thread for the next answer
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  std::mutex mutex;
  std::condition_variable changed;
  HRESULT failure = S_OK;  // RPC_E_DISCONNECTED when the answer cannot come
  FrameHeader reply;
  std::vector<WireValue> values;
  int wakeFd = -1;  // the waiting thread's eventfd, when it dispatches messages
  PumpThread* pump = nullptr;  // that thread's wait (with wakeFd; apartment_context.cpp)
  std::thread::id waiter;  // that thread, which needs no wake-up for an answer it read itself

  // Set with the answer. A dispatching waiter looks at it without the lock.
  enum : int { kWaiting, kAnsweredElsewhere, kAnsweredHere };
  std::atomic<int> state{kWaiting};
  bool Finished() const { return state.load(std::memory_order_acquire) != kWaiting; }

  // Called once, by the connection's reader (or whoever breaks the connection). Another thread
  // completes under mutex and notifies; the waiter's own thread, which is not waiting on the
  // condition then, just stores the answer (kAnsweredHere).
  void Complete(HRESULT transport, const FrameHeader& head, std::vector<WireValue> answer);
  // Once Finished: afterwards no Complete still uses this, so it may be destroyed.
  void AwaitCompleteDone() {
    if (state.load(std::memory_order_acquire) != kAnsweredHere) std::lock_guard lock(mutex);
  }
};

}  // namespace platform::automation
