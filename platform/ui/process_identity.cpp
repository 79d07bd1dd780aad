// Process identity from /proc: state and start time of <pid>/stat, Tgid of <tid>/status.
#include "platform/ui/internal/process_identity.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/internal/unique_fd.h"

namespace platform::ui {
namespace {

// Reads a small /proc file; empty when it is gone.
std::string ReadProcFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// Processes found alive, each with a pidfd that turns readable once it has ended: asking again
// costs one poll rather than a read of /proc (every message to another process asks).
class LiveProcesses {
 public:
  static LiveProcesses& Get() {
    static LiveProcesses* live = new LiveProcesses;  // never destroyed: threads may ask late
    return *live;
  }

  bool Alive(DWORD pid, ULONGLONG startTime);

 private:
  static constexpr std::size_t kCapacity = 64;
  struct Known {
    DWORD pid;
    ULONGLONG start;
    UniqueFd ended;  // the pidfd
  };
  std::mutex m_mutex;
  std::vector<Known> m_known;
};

bool LiveProcesses::Alive(DWORD pid, ULONGLONG startTime) {
  if (startTime == 0) return false;
  std::lock_guard lock(m_mutex);
  for (auto it = m_known.begin(); it != m_known.end(); ++it) {
    if (it->pid != pid) continue;
    pollfd ended{it->ended.Get(), POLLIN, 0};
    if (it->start == startTime && poll(&ended, 1, 0) == 0) return true;
    m_known.erase(it);  // ended, or another process now has the pid: asked afresh below
    break;
  }
  if (ProcessStartTime(pid) != startTime) return false;
  UniqueFd fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Checked again once the pidfd is open: it then names the process that started at startTime.
  if (!fd) return true;  // no pidfd (an old kernel): asked through /proc every time
  if (ProcessStartTime(pid) != startTime) return false;
  if (m_known.size() >= kCapacity) m_known.erase(m_known.begin());
  m_known.push_back({pid, startTime, std::move(fd)});
  return true;
}

}  // namespace

ULONGLONG ProcessStartTime(DWORD pid) {
  if (pid == 0) return 0;
  const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold spaces and ')': fields follow the last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  const char* p = stat.c_str() + close + 2;
  const char state = *p;
  if (state == 'Z' || state == 'X' || state == 'x') return 0;
  // Field 3 is the state; the start time is field 22.
  for (int field = 3; field < 22; ++field) {
    p = std::strchr(p, ' ');
    if (!p) return 0;
    ++p;
  }
  const ULONGLONG start = std::strtoull(p, nullptr, 10);
  return start ? start : 1;  // a process of the first tick is still a process
}

bool ProcessAlive(DWORD pid, ULONGLONG startTime) {
  return LiveProcesses::Get().Alive(pid, startTime);
}

namespace {

// getpid is a system call, and every message to another process asks twice; a forked child
// asks afresh.
std::atomic<DWORD> g_processId{0};

void ForgetProcessId() { g_processId.store(0, std::memory_order_relaxed); }

}  // namespace

DWORD CurrentProcessId() {
  DWORD pid = g_processId.load(std::memory_order_relaxed);
  if (pid) return pid;
  static const bool hooked = pthread_atfork(nullptr, nullptr, ForgetProcessId) == 0;
  (void)hooked;
  pid = static_cast<DWORD>(getpid());
  g_processId.store(pid, std::memory_order_relaxed);
  return pid;
}

ULONGLONG CurrentProcessStartTime() {
  static const ULONGLONG start = ProcessStartTime(CurrentProcessId());
  return start;
}

DWORD CurrentThreadId() {
  thread_local const DWORD tid = static_cast<DWORD>(gettid());
  return tid;
}

DWORD ProcessOfThread(DWORD tid) {
  if (tid == 0) return 0;
  const std::string status = ReadProcFile("/proc/" + std::to_string(tid) + "/status");
  const auto at = status.find("\nTgid:");
  if (at == std::string::npos) return 0;
  return static_cast<DWORD>(std::strtoul(status.c_str() + at + 6, nullptr, 10));
}

}  // namespace platform::ui
