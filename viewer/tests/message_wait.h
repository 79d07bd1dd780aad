// Waiting in a viewer test for a condition while this thread's messages are dispatched (windows
// the test made, or posted notices, need their loop to run meanwhile).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/ui/message.h"

namespace qem::testing {

// True once done() holds, false when ms ran out first (done() asked once more at the end).
inline bool WaitDispatching(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace qem::testing
