// Ending a process politely first: SIGTERM, a grace period, then SIGKILL.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/os/process.h"
#include "platform/os/fault.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A pidfd of the process, opened before it is signalled, so the wait cannot follow a reused id;
// -1 where the kernel has none (the wait then polls).
class ProcessFd final {
 public:
  explicit ProcessFd(pid_t pid) : m_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~ProcessFd() {
    if (m_fd >= 0) close(m_fd);
  }
  ProcessFd(const ProcessFd&) = delete;
  ProcessFd& operator=(const ProcessFd&) = delete;

  // Waits until the process ends (the pidfd turns readable then) or the time is up.
  void Wait(Clock::time_point deadline) const {
    if (m_fd < 0) return;
    pollfd entry{m_fd, POLLIN, 0};
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready != 0 || left <= 0) {
        if (ready < 0 && errno == EINTR) continue;
        return;
      }
    }
  }

 private:
  int m_fd;
};

bool WaitForEnd(const ProcessFd& process, DWORD processId, DWORD ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  process.Wait(deadline);
  while (!ProcessHasEnded(processId)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

bool EndProcess(DWORD processId, DWORD graceMs) noexcept {
  try {
    const auto pid = static_cast<pid_t>(processId);
    if (pid <= 0) return false;
    const ProcessFd process(pid);
    if (kill(pid, SIGTERM) != 0) return ProcessHasEnded(processId);
    if (WaitForEnd(process, processId, graceMs)) return true;
    if (kill(pid, SIGKILL) != 0) return ProcessHasEnded(processId);
    return WaitForEnd(process, processId, 1000);
  } catch (...) {
    return Caught(__func__, false);
  }
}

}  // namespace platform
