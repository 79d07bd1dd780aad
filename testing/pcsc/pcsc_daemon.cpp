// The private pcscd: configuration folder, mount namespace, readiness and stop.
#include "testing/pcsc/pcsc_daemon.h"

#include <PCSC/winscard.h>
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qem::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr auto kStopGrace = std::chrono::seconds(3);

// Tries the port by binding it on all interfaces and releases it at once, so the answer holds for
// that moment only. Failing to get a socket counts as not free.
bool PortFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return free;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The readers the daemon lists now; empty while it does not answer.
std::vector<std::string> ListReaders() {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
    return {};
  std::vector<std::string> readers;
  DWORD length = 0;
  // The first call, without a buffer, only asks for the length; the second fills the buffer.
  if (SCardListReaders(context, nullptr, nullptr, &length) == SCARD_S_SUCCESS && length) {
    std::string buffer(length, '\0');
    if (SCardListReaders(context, nullptr, buffer.data(), &length) == SCARD_S_SUCCESS) {
      // The list is a run of names each ended by a NUL, with an empty name last. For "A\0B\0\0"
      // the loop takes A at 0 and B at 2, and stops at 4.
      for (std::size_t at = 0; at < buffer.size() && buffer[at];) {
        const std::size_t end = buffer.find('\0', at);
        readers.push_back(buffer.substr(at, end - at));
        at = end + 1;
      }
    }
  }
  SCardReleaseContext(context);
  return readers;
}

}  // namespace

std::string PcscSocketPath() {
  const char* named = std::getenv("PCSCLITE_CSOCK_NAME");
  if (named && *named) {
    const std::string path = named;
    // pcscd gives its socket this fixed name inside the folder bound over /run/pcscd, so a path
    // with another file name would never come to exist.
    if (fs::path(path).filename() != "pcscd.comm")
      throw std::runtime_error("PCSCLITE_CSOCK_NAME must end in /pcscd.comm: " + path);
    return path;
  }
  const char* base = std::getenv("QEM_TEST_TMP");
  const fs::path root = (base && *base) ? fs::path(base) : fs::temp_directory_path();
  const std::string path = (root / "pcscd" / "pcscd.comm").string();
  // Later calls find the variable set and answer the same path. The 1 also replaces a variable
  // that is set but empty.
  setenv("PCSCLITE_CSOCK_NAME", path.c_str(), 1);
  return path;
}

PcscReaderLine VpcdLine(const std::string& name, int port) {
  return {name, "/dev/null:" + std::to_string(port), kVpcdDriver, 2};
}

std::string VpcdReaderName(const std::string& name, int slot) {
  return name + (slot ? " 00 01" : " 00 00");
}

int FreePortPair() {
  std::mt19937 random(std::random_device{}());
  // The upper bound leaves room for the second port: the highest pair is 59998 and 59999.
  std::uniform_int_distribution<int> pick(20000, 59998);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = pick(random);
    if (PortFree(port) && PortFree(port + 1)) return port;
  }
  throw std::runtime_error("no free port pair for vpcd");
}

// Prepares the folders and the reader file, spawns pcscd through unshare and sh, then polls until
// the readers are listed. A constructor that throws gets no destructor call, so the failure paths
// from the spawn on remove the work folder themselves.
PcscDaemon::PcscDaemon(std::vector<PcscReaderLine> lines, std::chrono::milliseconds timeout) {
  m_socket = PcscSocketPath();
  m_runDir = fs::path(m_socket).parent_path().string();
  fs::create_directories(m_runDir);
  // A socket file left by an earlier daemon would satisfy the exists test below before the new
  // daemon has made its own.
  for (const char* stale : {"pcscd.comm", "pcscd.pid", "pcscd.pub"})
    fs::remove(fs::path(m_runDir) / stale);

  std::string pattern = (fs::path(m_runDir).parent_path() / "pcscd-conf-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so pattern holds the real folder
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
  m_workDir = pattern;
  const fs::path confDir = fs::path(m_workDir) / "reader.conf.d";
  fs::create_directories(confDir);
  int expected = 0;
  {
    // The inner block closes the stream, so the file is written out before pcscd reads it.
    std::ofstream conf(confDir / "readers");
    for (const PcscReaderLine& line : lines) {
      conf << "FRIENDLYNAME \"" << line.friendlyName << "\"\nDEVICENAME " << line.deviceName
           << "\nLIBPATH " << line.libraryPath << "\n\n";
      expected += line.readerCount;
    }
  }

  const std::string logPath = (fs::path(m_workDir) / "pcscd.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The actions run in the order added: descriptor 1 is already the log here, so errors go there
  // too.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The sanitizer runtime, when given, is preloaded into pcscd alone (not the tools before it),
  // so drivers built with the sanitizers load into it.
#ifdef QEM_PCSCD_PRELOAD
  const char* preload = QEM_PCSCD_PRELOAD;
#else
  const char* preload = "";
#endif
  // Only this tree's drivers are built with the sanitizers: with system drivers alone pcscd runs
  // as installed, and a fault of its own (one use after free at shut-down was seen) is no
  // finding of ours.
  bool ownDriver = false;
  for (const PcscReaderLine& line : lines) ownDriver |= line.libraryPath.rfind("/usr/", 0) != 0;
  if (!ownDriver) preload = "";
  m_preloaded = *preload != '\0';
  // The words after the script become $0 (socket folder), $1 (configuration) and $2 (preload), so
  // the paths need no quoting inside the script. Each stage replaces itself by exec, so the
  // spawned pid ends up as pcscd's own and Stop's signals reach it.
  const std::string script =
      "mkdir -p /run/pcscd && mount --bind \"$0\" /run/pcscd && "
      "if [ -n \"$2\" ]; then exec env LD_PRELOAD=\"$2\" pcscd -f -i -c \"$1\"; fi; "
      "exec pcscd -f -i -c \"$1\"";
  const std::string confText = confDir.string();
  std::vector<const char*> argv = {
      "unshare",        "--mount",        "--",    "sh", "-c", script.c_str(),
      m_runDir.c_str(), confText.c_str(), preload, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "unshare", &actions, nullptr,
                              const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    fs::remove_all(m_workDir);
    throw std::runtime_error("cannot start unshare: " + std::string(strerror(rc)));
  }
  m_pid = pid;

  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // The process is reaped and its number may be reused, so it must not be signalled later. The
      // log is read before its folder goes.
      m_pid = -1;
      const std::string output = Output();
      fs::remove_all(m_workDir);
      throw std::runtime_error("pcscd ended at start:\n" + output);
    }
    // The socket can appear before the readers are registered, so both are awaited. One vpcd line
    // makes expected 2.
    if (fs::exists(m_socket) && static_cast<int>(ListReaders().size()) >= expected) return;
    if (Clock::now() >= deadline) {
      const std::string output = Output();
      Stop();
      throw std::runtime_error("pcscd did not list its readers in time:\n" + output);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PcscDaemon::~PcscDaemon() { Stop(); }

std::string PcscDaemon::Output() const { return ReadText(fs::path(m_workDir) / "pcscd.log"); }

void PcscDaemon::Stop() noexcept {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + kStopGrace;
    int status = 0;
    // A result of 0 means the daemon still runs. It is asked every 20 ms until the grace period
    // ends.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
#ifdef QEM_PCSCD_PRELOAD
    // What the sanitizers found in a driver is in pcscd's log, which goes with its folder: a
    // finding ends the test program, as it would in a program of its own.
    const std::string log = m_preloaded ? Output() : std::string();
    if (log.find("Sanitizer") != std::string::npos || log.find("runtime error:") != std::string::npos) {
      std::fprintf(stderr, "pcscd (sanitizer runtime preloaded) reported:\n%s\n", log.c_str());
      std::abort();
    }
#endif
  }
  std::error_code ignored;
  // The error_code form does not throw, as noexcept demands. Clearing the name makes a second Stop
  // do nothing.
  if (!m_workDir.empty()) fs::remove_all(m_workDir, ignored);
  m_workDir.clear();
}

bool WaitForCard(const std::string& reader, bool present, std::chrono::milliseconds timeout) {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
    return false;
  SCARD_READERSTATE state{};
  state.szReader = reader.c_str();
  // With UNAWARE the first call returns at once with the present state, so a card already in place
  // is noticed without a change.
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  const auto deadline = Clock::now() + timeout;
  bool reached = false;
  while (!reached) {
    // The remaining time is worked out anew each round, so all events share one limit: after an
    // event at 4000 ms of 10000, the next wait is at most 6000.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const LONG rv = SCardGetStatusChange(context, static_cast<DWORD>(left), &state, 1);
    if (rv != SCARD_S_SUCCESS && rv != static_cast<LONG>(SCARD_E_TIMEOUT)) break;
    reached = present ? (state.dwEventState & SCARD_STATE_PRESENT) != 0
                      : (state.dwEventState & SCARD_STATE_EMPTY) != 0;
    // The state just seen becomes the known one, so the next call blocks until something differs
    // instead of returning at once.
    state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
  }
  SCardReleaseContext(context);
  return reached;
}

}  // namespace qem::testing
