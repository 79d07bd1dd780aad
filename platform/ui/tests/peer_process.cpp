// Peer processes for the tests: posix_spawn with a pipe on stdout, SIGKILL at the end.
#include "platform/ui/tests/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

// Runs the peer program as a child process and reads its standard output line by line under a time
// limit. The constructor starts it, and WaitReady takes the window handles and thread id from its
// "ready" line. Once Wait has reaped the child, m_reaped keeps Signal and the destructor from
// hitting a pid the system may have given to another process.
extern char** environ;

PeerProcess::PeerProcess(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 1 loses the close-on-exec flag, so the child keeps its stdout and
  // neither of the pipe's own ends.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> all{QEM_UI_PEER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must not grow after this.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&m_pid, QEM_UI_PEER, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read() would not report end of file after the child's exit.
  close(fds[1]);
  m_out = fds[0];
}

PeerProcess::~PeerProcess() {
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
}

std::optional<std::string> PeerProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Looked at before the deadline, so a line already buffered is returned even with no time
    // left.
    const auto newline = m_buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_buffer.substr(0, newline);
      m_buffer.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || m_out < 0) return std::nullopt;
    pollfd p{m_out, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(m_out, chunk, sizeof chunk);
    // At end of file an unfinished last line stays in m_buffer and is not returned.
    if (n <= 0) return std::nullopt;
    m_buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> PeerProcess::Expect(std::string_view prefix,
                                               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto line = ReadLine(left);
    // Lines without the prefix are dropped for good.
    if (!line || line->rfind(prefix, 0) == 0) return line;
  }
}

bool PeerProcess::WaitReady() {
  auto line = Expect("ready ");
  unsigned long top = 0, hidden = 0, tid = 0;
  if (!line || std::sscanf(line->c_str(), "ready %lu %lu %lu", &top, &hidden, &tid) != 3)
    return false;
  m_top = reinterpret_cast<HWND>(top);
  m_hidden = reinterpret_cast<HWND>(hidden);
  m_threadId = static_cast<DWORD>(tid);
  return true;
}

void PeerProcess::Signal(int signal) {
  if (m_pid > 0 && !m_reaped) kill(m_pid, signal);
}

std::optional<int> PeerProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (m_pid > 0 && !m_reaped) {
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_reaped = true;
      // This is the raw wait status, not the exit code: exit(3) gives 768, to be read with
      // WEXITSTATUS. A second call returns nullopt.
      return status;
    }
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}
