// Session end: the query and end messages to every top-level window, and SIGTERM turned into them.
#include "platform/ui/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/ui/internal/peer_link.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/send.h"
#include "platform/ui/internal/window_table.h"

namespace platform::ui {
namespace {

constexpr auto kOwnWindowTimeout = std::chrono::seconds(5);

std::atomic<int> g_signalPipe{-1};  // write end; the socket thread watches the read end
std::atomic<bool> g_ending{false};

void OnSigterm(int) {
  const int saved = errno;
  const int fd = g_signalPipe.load();
  if (fd >= 0) [[maybe_unused]]
    auto n = write(fd, "T", 1);
  errno = saved;
}

// Queries every window, then tells each whether the session ends. A window that cannot answer
// (gone, hung, too slow) does not veto.
bool QueryAndEnd(const std::vector<HWND>& windows, LPARAM reason, std::chrono::milliseconds limit) {
  bool allAgree = true;
  for (HWND hwnd : windows) {
    LRESULT answer = TRUE;
    if (SendToWindow(hwnd, WM_QUERYENDSESSION, 0, reason, SMTO_ABORTIFHUNG, Clock::now() + limit,
                     answer) &&
        answer == FALSE)
      allAgree = false;
  }
  for (HWND hwnd : windows) {
    LRESULT ignored = 0;
    SendToWindow(hwnd, WM_ENDSESSION, allAgree ? TRUE : FALSE, reason, SMTO_ABORTIFHUNG,
                 Clock::now() + limit, ignored);
  }
  return allAgree;
}

void EndOwnSession() {
  std::vector<HWND> windows;
  for (const auto& window : ProcessState::Get().WindowsOf(0))
    if (window->TopLevel()) windows.push_back(ToHwnd(window->handle));
  const bool ends =
      QueryAndEnd(windows, static_cast<LPARAM>(ENDSESSION_CLOSEAPP),
                  std::chrono::duration_cast<std::chrono::milliseconds>(kOwnWindowTimeout));
  if (ends) {
    // End as SIGTERM would have ended the process without the hook.
    signal(SIGTERM, SIG_DFL);
    kill(getpid(), SIGTERM);
  }
  g_ending = false;
}

// Runs on the socket thread; the messages go from a thread of their own, so replies that need
// the socket thread still arrive.
void OnSignalPipe() {
  if (g_ending.exchange(true)) return;
  try {
    std::thread(EndOwnSession).detach();
  } catch (...) {
    platform::NoteCaught(__func__);
    g_ending = false;
  }
}

}  // namespace

void InstallSessionEndHook() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGTERM, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
      return;  // the program's own
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_signalPipe = fds[1];
    WatchDescriptor(fds[0], OnSignalPipe);
    struct sigaction action {};
    action.sa_handler = OnSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
  });
}

}  // namespace platform::ui

namespace platform {

bool DeliverSessionEnd(DWORD uTimeoutMs) noexcept {
  return platform::Guarded<bool>(false, [&] {
    std::vector<HWND> windows;
    for (const auto& entry : ui::TopLevelWindows()) windows.push_back(ui::ToHwnd(entry.handle));
    return ui::QueryAndEnd(windows, static_cast<LPARAM>(ENDSESSION_LOGOFF),
                           std::chrono::milliseconds(uTimeoutMs));
  });
}

}  // namespace platform
