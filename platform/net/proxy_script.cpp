// RunProxyScript: one evaluation in the qempacrun process, ended from here at its time limit.
#include "platform/net/proxy_helper.h"

#include "platform/os/fault.h"
#include "platform/os/folders.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

// Runs the evaluation in a child process and turns its outcome into true with a text or false with
// a reason. The script goes in through a memory file, the other inputs as program arguments, and
// both output streams come back through pipes read against one deadline. Fd closes the descriptors
// on each way out, and Fail sets the reason. The order matters: the parent drops its write ends
// before reading, and a child that is out of time is killed before it is waited for.
extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kMaxAnswer = 64 * 1024;

class Fd final {
 public:
  explicit Fd(int fd = -1) noexcept : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const noexcept { return m_fd; }
  // Setting -1 makes a second Reset harmless; otherwise the destructor could close a number that
  // has since been given to another file.
  void Reset() noexcept {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// write may take only part: if 4 of 10 bytes go out, the loop continues with the other 6. Empty
// data succeeds without a write.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Returns false so that callers can write "return Fail(...)". If copying the reason runs out of
// memory, the reason is lost but the result stays false.
bool Fail(std::string* error, std::string_view reason) noexcept {
  try {
    if (error) error->assign(reason);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
  return false;
}

}  // namespace

bool RunProxyScript(std::string_view script, std::string_view url, std::string_view host,
                    std::string_view helperProgId, DWORD timeLimitMs, std::string& result,
                    std::string* error) noexcept {
  try {
    // Comes before the inputs are read, so none of the views may point into result.
    result.clear();
    // The script reaches the child as its standard input, from memory: no pipe to keep fed.
    Fd input(memfd_create("proxy-script", MFD_CLOEXEC));
    // The child's descriptor 0 shares this file offset. Without the rewind it would start at the
    // end and read an empty script.
    if (input.Get() < 0 || !WriteAll(input.Get(), script) || lseek(input.Get(), 0, SEEK_SET) != 0)
      return Fail(error, "cannot hand over the script");
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return Fail(error, "cannot create a pipe");
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (pipe2(errPipe, O_CLOEXEC) != 0) return Fail(error, "cannot create a pipe");
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    const std::string program = InstallDir() + "qempacrun";
    // argv points into these strings, so they must stay unchanged until posix_spawn returns. The
    // copies also supply the terminators a string_view may lack.
    std::vector<std::string> args = {program, std::string(helperProgId), std::string(url),
                                     std::string(host)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), 2);
    // Actions run in the order added: the duplicates on 0 to 2 are in place before everything from
    // 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A child inherits blocked and ignored signals; these settings give it an empty mask and
    // default handling whatever this process has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return Fail(error, "cannot start qempacrun");
    // While this process holds a write end, the pipes never report their end, and even a quick
    // script would seem to last until the deadline.
    outWrite.Reset();
    errWrite.Reset();
    input.Reset();

    // Collect both outputs until the child closes them or the time is up.
    std::string out, err;
    // The steady clock keeps the limit unaffected by changes to the system time. A limit of 0
    // times out at the first check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool outOpen = true, errOpen = true, overran = false, timedOut = false;
    while ((outOpen || errOpen) && !overran) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      // poll skips a descriptor of -1 and leaves its revents 0, so a closed stream is not read
      // again.
      pollfd fds[2] = {{outOpen ? outRead.Get() : -1, POLLIN, 0},
                       {errOpen ? errRead.Get() : -1, POLLIN, 0}};
      const int ready = poll(fds, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) break;
      char buffer[4096];
      for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        std::string& sink = i == 0 ? out : err;
        if (n > 0) {
          sink.append(buffer, static_cast<std::size_t>(n));
          overran = sink.size() > kMaxAnswer;
        } else if (n == 0 || errno != EINTR) {
          (i == 0 ? outOpen : errOpen) = false;
        }
      }
    }
    // Without the kill, the waitpid below could block for as long as the script keeps running.
    if (timedOut || overran) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Tested before the exit status, because a killed child would otherwise be reported as a
    // general script failure.
    if (timedOut) return Fail(error, "the script did not finish within its time limit");
    if (overran) return Fail(error, "the script's answer is too long");
    // Death by a signal fails WIFEXITED; a non-zero exit code is explained by what the child wrote
    // to standard error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
      return Fail(error, err.empty() ? "the script failed" : err);
    }
    result = std::move(out);
    return true;
  } catch (...) {
    return platform::Caught(__func__, Fail(error, "out of memory"));
  }
}

}  // namespace platform
