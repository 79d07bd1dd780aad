// Local server programs: started by path and argv through posix_spawn, watched through a pidfd.
#include "platform/automation/internal/server_launch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/link.h"
#include "platform/os/folders.h"
#include "platform/os/library.h"

extern char** environ;

namespace platform::automation {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return args;
  std::string program;
  if (line[i] == '"') {
    const auto close = line.find('"', i + 1);
    program = std::string(line.substr(
        i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) program.push_back(line[i++]);
  }
  args.push_back(std::move(program));
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.push_back('"');  // "" inside quotes is a literal quote and ends the quoting
          ++i;
          quoted = false;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || !IsBlank(line[i]))) arg.push_back(line[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
}

HRESULT StartServerProgram(const std::vector<std::string>& argv, StartedServer& out) {
  if (argv.empty() || argv[0].empty()) return CO_E_SERVER_EXEC_FAILURE;
  std::string program = ProgramFile(argv[0]);
  if (program.find('/') == std::string::npos) program = InstallDir() + program;
  if (access(program.c_str(), X_OK) != 0) return CO_E_SERVER_EXEC_FAILURE;
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return E_OUTOFMEMORY;
  // The child starts with no signal blocked, whatever the calling thread blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return CO_E_SERVER_EXEC_FAILURE;
  out.pid = pid;
  out.pidfd.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!out.pidfd) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  return S_OK;
}

bool HasEnded(const StartedServer& server) {
  pollfd p{server.pidfd.Get(), POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

void Kill(const StartedServer& server) {
  if (server.pid > 0) kill(server.pid, SIGKILL);
}

void ReapWhenEnded(StartedServer server) {
  if (server.pid <= 0) return;
  try {
    Link::Get().WatchChild(server.pid, std::move(server.pidfd));
  } catch (...) {
    // no socket thread: reaped here once it ends, or left to the process's end
    if (HasEnded(server)) waitpid(server.pid, nullptr, WNOHANG);
  }
}

}  // namespace platform::automation
