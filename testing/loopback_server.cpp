// Starts a loopback server program, waits for its listening socket, and ends its process group.
#include "testing/loopback_server.h"

#include "testing/pki/test_pki.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace qem::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPortPlaceholder = "{port}";
constexpr int kStartAttempts = 3;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kKillWait = std::chrono::seconds(5);

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The kernel's choice of a free port on 127.0.0.1. Another process may take it before the
// server binds; the caller then starts again with a new one.
int PickFreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) ThrowErrno("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    ThrowErrno("picking a loopback port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

std::string MakeWorkDir() {
  const char* base = std::getenv("QEM_TEST_TMP");
  const fs::path root = (base && *base) ? fs::path(base) : fs::temp_directory_path();
  std::string pattern = (root / "server-XXXXXX").string();
  if (!mkdtemp(pattern.data())) ThrowErrno("mkdtemp " + pattern);
  return pattern;
}

// The file's contents, or what could be read of it. Plain read(2): libstdc++'s filebuf throws
// when a read fails, as reading /proc/<pid>/stat does once the process is gone.
std::string ReadText(const fs::path& path) noexcept {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// Inodes of the sockets listening on `port` (any address, IPv4 or IPv6). Looking in
// /proc/net instead of connecting matters: `openssl ocsp` 3.0 spins on a connection that
// closes without a request.
std::set<unsigned long> ListeningInodes(int port) {
  constexpr std::string_view kListen = "0A";
  std::set<unsigned long> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode))
        continue;
      const auto colon = local.rfind(':');
      if (state != kListen || colon == std::string::npos) continue;
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
  }
  return inodes;
}

struct ProcessInfo {
  char state = 0;
  int group = -1;
};

// State and process group of a process, from /proc/<pid>/stat; group -1 when unreadable.
ProcessInfo ReadProcess(const fs::path& procDir) {
  const std::string stat = ReadText(procDir / "stat");
  const auto nameEnd = stat.rfind(')');  // the command name may hold spaces and ')'
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(stat.substr(nameEnd + 1));
  ProcessInfo info;
  int parent = 0;
  fields >> info.state >> parent >> info.group;
  return fields ? info : ProcessInfo{};
}

// Calls visit(procDir) for every process of `group` that has not ended, until it returns true.
// Processes come and go while we look: nothing here throws, a failure to read skips the entry.
template <class Visit>
bool AnyLiveInGroup(int group, Visit&& visit) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& procDir = it->path();
    const std::string name = procDir.filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const ProcessInfo info = ReadProcess(procDir);
    if (info.group != group || info.state == 'Z' || info.state == 'X') continue;
    if (visit(procDir)) return true;
  }
  return false;
}

// True when a process of group `group` holds one of `inodes`.
bool GroupHoldsSocket(int group, const std::set<unsigned long>& inodes) {
  return AnyLiveInGroup(group, [&](const fs::path& procDir) {
    std::error_code ec;
    for (fs::directory_iterator it(procDir / "fd", ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code linkError;
      const std::string target = fs::read_symlink(it->path(), linkError).string();
      unsigned long inode = 0;
      if (!linkError && std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1 &&
          inodes.count(inode))
        return true;
    }
    return false;
  });
}

bool GroupAlive(int group) {
  return AnyLiveInGroup(group, [](const fs::path&) { return true; });
}

std::vector<std::string> WithPort(std::vector<std::string> args, int port) {
  const std::string text = std::to_string(port);
  for (auto& arg : args) {
    for (auto at = arg.find(kPortPlaceholder); at != std::string::npos;
         at = arg.find(kPortPlaceholder, at)) {
      arg.replace(at, kPortPlaceholder.size(), text);
      at += text.size();
    }
  }
  return args;
}

std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

}  // namespace

struct LoopbackServer::State {
  LoopbackServerOptions options;
  std::string workDir;
  int port = 0;
  pid_t pid = -1;
  bool reaped = true;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { Stop(); }

  void Spawn(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const std::string out = workDir + "/stdout.log";
    const std::string err = workDir + "/stderr.log";
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    // Its own process group, so stopping reaches whatever it forks; signals as a shell gives them.
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
      pid = -1;
      throw std::system_error(rc, std::generic_category(), "cannot start " + Describe(args));
    }
    reaped = false;
  }

  // True once the program has ended; it stays unreaped so its id cannot be reused.
  bool Exited() const {
    if (reaped) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return info.si_pid != 0;
  }

  enum class Start { Listening, Exited, TimedOut };

  Start WaitUntilListening() const {
    const auto deadline = Clock::now() + options.startTimeout;
    for (;;) {
      if (Exited()) return Start::Exited;
      const auto inodes = ListeningInodes(port);
      if (!inodes.empty() && GroupHoldsSocket(pid, inodes)) return Start::Listening;
      if (Clock::now() >= deadline) return Start::TimedOut;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  void EndProcess() noexcept {
    if (reaped) return;
    kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + options.stopGrace;
    while (!Exited() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Whatever is left of the group: the program itself after the grace, or processes it forked.
    // SIGKILL takes effect asynchronously; wait until the group is gone (the leader stays a zombie
    // until reaped below, so the group id cannot be reused meanwhile).
    kill(-pid, SIGKILL);
    const auto killDeadline = Clock::now() + kKillWait;
    while (GroupAlive(pid) && Clock::now() < killDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    reaped = true;
  }

  void Stop() noexcept {
    EndProcess();
    if (!workDir.empty()) {
      std::error_code ignored;
      fs::remove_all(workDir, ignored);
    }
  }

  std::string ErrorOutput() const { return ReadText(fs::path(workDir) / "stderr.log"); }
};

LoopbackServer::LoopbackServer(std::vector<std::string> argv, LoopbackServerOptions options)
    : m_state(std::make_unique<State>()) {
  if (argv.empty()) throw std::invalid_argument("LoopbackServer: no program given");
  State& state = *m_state;
  state.options = options;
  state.workDir = MakeWorkDir();
  bool usesPort = false;
  for (const auto& arg : argv)
    usesPort = usesPort || arg.find(kPortPlaceholder) != std::string::npos;

  std::string failure;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    state.port = PickFreePort();
    const auto args = WithPort(argv, state.port);
    state.Spawn(args);
    const State::Start result = state.WaitUntilListening();
    if (result == State::Start::Listening) return;
    failure = Describe(args) +
              (result == State::Start::Exited ? " ended before it listened on port "
                                              : " did not listen in time on port ") +
              std::to_string(state.port) + "; its stderr:\n" + state.ErrorOutput();
    state.EndProcess();
    // Only an early exit may be a lost race for the port.
    if (result == State::Start::TimedOut || !usesPort) break;
  }
  state.Stop();
  throw std::runtime_error(failure);
}

LoopbackServer::~LoopbackServer() = default;
LoopbackServer::LoopbackServer(LoopbackServer&&) noexcept = default;
LoopbackServer& LoopbackServer::operator=(LoopbackServer&&) noexcept = default;

int LoopbackServer::port() const { return m_state->port; }

std::string LoopbackServer::url() const {
  return "http://127.0.0.1:" + std::to_string(m_state->port);
}

bool LoopbackServer::running() const { return !m_state->Exited(); }

int LoopbackServer::pid() const { return m_state->pid; }

const std::string& LoopbackServer::work_dir() const { return m_state->workDir; }

std::string LoopbackServer::error_output() const { return m_state->ErrorOutput(); }

void LoopbackServer::stop() { m_state->Stop(); }

LoopbackServer StartOcspResponder(std::vector<std::string> extraArgs) {
  std::vector<std::string> args = {"openssl",  "ocsp",
                                   "-port",    std::string(kPortPlaceholder),
                                   "-index",   PkiFile(kIntermediateIndex),
                                   "-CA",      PkiFile(kIntermediateCert),
                                   "-rsigner", PkiFile(kOcspCert),
                                   "-rkey",    PkiFile(kOcspKey)};
  args.insert(args.end(), std::make_move_iterator(extraArgs.begin()),
              std::make_move_iterator(extraArgs.end()));
  return LoopbackServer(std::move(args));
}

}  // namespace qem::testing
