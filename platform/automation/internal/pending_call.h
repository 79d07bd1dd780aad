// A call sent to a peer and waiting for its answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/automation/internal/wire.h"

namespace platform::automation {

struct PendingCall {
  std::mutex mutex;
  std::condition_variable changed;
  // Set under mutex, with the answer. A dispatching waiter looks at it without the lock; the
  // caller takes the lock once before it returns, so Complete is done with this by then.
  std::atomic<bool> finished{false};
  HRESULT failure = S_OK;  // RPC_E_DISCONNECTED when the answer cannot come
  FrameHeader reply;
  std::vector<WireValue> values;
  int wakeFd = -1;  // the waiting thread's eventfd, when it dispatches messages
  std::thread::id waiter;  // that thread, which needs no wake-up for an answer it read itself

  // Called once, by the connection's reader (or whoever breaks the connection).
  void Complete(HRESULT transport, const FrameHeader& head, std::vector<WireValue> answer);
};

}  // namespace platform::automation
