// Ending a process politely first: SIGTERM, a grace period, then SIGKILL.
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/os/process.h"
#include "platform/os/fault.h"

namespace platform {
namespace {

bool WaitForEnd(DWORD processId, DWORD ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ProcessHasEnded(processId)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

bool EndProcess(DWORD processId, DWORD graceMs) noexcept {
  try {
    const auto pid = static_cast<pid_t>(processId);
    if (pid <= 0) return false;
    if (kill(pid, SIGTERM) != 0) return ProcessHasEnded(processId);
    if (WaitForEnd(processId, graceMs)) return true;
    if (kill(pid, SIGKILL) != 0) return ProcessHasEnded(processId);
    return WaitForEnd(processId, 1000);
  } catch (...) {
    return Caught(__func__, false);
  }
}

}  // namespace platform
