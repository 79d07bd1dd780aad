// Processes: posix_spawn with inherited descriptors, pidfd watching and reaping, 32-bit exit codes.
#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/internal/inherit.h"
#include "platform/os/internal/process_handle.h"
#include "platform/os/internal/utf.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/sync.h"

extern char** environ;

namespace platform {
namespace {

namespace internal = platform::internal;

constexpr const char* kExitPipeVariable = "QEM_EXIT_FD";

// Straight system calls: glibc 2.36's <sys/pidfd.h> declares its wrappers without C linkage.
int PidfdOpen(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }
int PidfdKill(int pidfd) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0u));
}

// A process this one started (a child: reaped here, exit code known) or opened by pid.
class ProcessObject final : public WaitableObject {
 public:
  ProcessObject(int pid, int pidfd, int exitPipe, bool child) noexcept
      : m_pid(pid), m_pidfd(pidfd), m_exitPipe(exitPipe), m_bChild(child) {}
  ~ProcessObject() override {
    // Only here: a pidfd closed earlier could be reused and a later kill reach another process.
    close(m_pidfd);
    if (m_exitPipe >= 0) close(m_exitPipe);
  }

  bool IsSignalledFor(DWORD) const override { return m_bEnded; }
  bool Acquire(DWORD) override { return false; }

  int Pid() const noexcept { return m_pid; }
  int Pidfd() const noexcept { return m_pidfd; }
  bool Child() const noexcept { return m_bChild; }
  bool Ended() const {
    std::lock_guard lock(WaitLock());
    return m_bEnded;
  }

  DWORD ExitCode() const {
    std::lock_guard lock(WaitLock());
    return m_bEnded ? m_exitCode : STILL_ACTIVE;
  }

  BOOL Terminate(UINT code) {
    {
      std::lock_guard lock(WaitLock());
      if (m_bEnded) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      m_terminateCode = code;
    }
    if (PidfdKill(m_pidfd) == 0) return TRUE;
    const int err = errno;
    {
      std::lock_guard lock(WaitLock());
      if (err != ESRCH) m_terminateCode.reset();
    }
    SetLastError(err == ESRCH || err == EPERM ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
    return FALSE;
  }

  // On the watcher thread, once the pidfd says the process is gone: reap it, find its code,
  // and signal the handle.
  void Finish() {
    std::optional<DWORD> terminated;
    {
      std::lock_guard lock(WaitLock());
      terminated = m_terminateCode;
    }
    DWORD code = terminated.value_or(0);
    if (m_bChild) {
      siginfo_t info{};
      int rc;
      do {
        rc = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidfd), &info, WEXITED);
      } while (rc != 0 && errno == EINTR);
      std::uint32_t written = 0;
      const bool fromPipe =
          read(m_exitPipe, &written, sizeof written) == static_cast<ssize_t>(sizeof written);
      if (rc != 0) {  // reaped by someone else (SIGCHLD ignored, say): only the pipe can tell
        code = fromPipe ? written : code;
      } else if (info.si_code == CLD_EXITED) {
        code = fromPipe ? written : static_cast<DWORD>(info.si_status);
      } else if (terminated && info.si_status == SIGKILL) {
        code = *terminated;
      } else {
        code = fromPipe ? written : 128u + static_cast<DWORD>(info.si_status);
      }
    }
    ChangeState([&] {
      m_exitCode = code;
      m_bEnded = true;
    });
  }

 private:
  const int m_pid;
  const int m_pidfd;
  const int m_exitPipe;  // read end; children only
  const bool m_bChild;
  // Under the wait lock:
  bool m_bEnded = false;
  DWORD m_exitCode = STILL_ACTIVE;
  std::optional<DWORD> m_terminateCode;
};

// The primary thread of a child: Linux has no handle on it apart from the process.
class PrimaryThreadObject final : public WaitableObject {
 public:
  explicit PrimaryThreadObject(std::shared_ptr<ProcessObject> process)
      : m_process(std::move(process)) {}
  bool IsSignalledFor(DWORD threadId) const override { return m_process->IsSignalledFor(threadId); }
  bool Acquire(DWORD) override { return false; }

 private:
  const std::shared_ptr<ProcessObject> m_process;
};

// One thread polls the pidfds of every watched process. Children stay watched until they end,
// handles or not, so each is reaped; a process opened by pid is dropped once no handle holds it.
struct Watcher {
  std::mutex mutex;
  std::vector<std::shared_ptr<ProcessObject>> watched;
  std::map<int, std::weak_ptr<ProcessObject>> byPid;
  int wake = -1;  // eventfd: the list changed
};

Watcher& TheWatcher() {
  static auto* watcher = new Watcher;  // never destroyed: its thread runs until the process ends
  return *watcher;
}

void WatchLoop(Watcher& watcher) {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<ProcessObject>> items;
    {
      std::lock_guard lock(watcher.mutex);
      std::erase_if(watcher.watched, [&](const std::shared_ptr<ProcessObject>& p) {
        if (p->Child() || p.use_count() > 1) return false;
        watcher.byPid.erase(p->Pid());
        return true;
      });
      fds.push_back({watcher.wake, POLLIN, 0});
      for (const auto& p : watcher.watched) {
        fds.push_back({p->Pidfd(), POLLIN, 0});
        items.push_back(p);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      std::uint64_t count;
      while (read(watcher.wake, &count, sizeof count) > 0) {}
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!fds[i + 1].revents) continue;
      items[i]->Finish();
      std::lock_guard lock(watcher.mutex);
      std::erase(watcher.watched, items[i]);
      if (auto it = watcher.byPid.find(items[i]->Pid());
          it != watcher.byPid.end() && it->second.lock() == items[i]) {
        watcher.byPid.erase(it);
      }
    }
  }
}

// Starts the watcher thread once; false (with the last error) when it cannot run.
bool StartWatcher() {
  static const DWORD failure = [] {
    Watcher& watcher = TheWatcher();
    watcher.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watcher.wake < 0) return Win32ErrorFromErrno(errno);
    try {
      std::thread(WatchLoop, std::ref(watcher)).detach();
    } catch (...) {
      return platform::CaughtWin32Error("StartWatcher");
    }
    return static_cast<DWORD>(ERROR_SUCCESS);
  }();
  if (failure != ERROR_SUCCESS) SetLastError(failure);
  return failure == ERROR_SUCCESS;
}

void Watch(const std::shared_ptr<ProcessObject>& process) {
  Watcher& watcher = TheWatcher();
  {
    std::lock_guard lock(watcher.mutex);
    watcher.watched.push_back(process);
    watcher.byPid[process->Pid()] = process;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(watcher.wake, &one, sizeof one);
}

// The exit pipe this process got from its parent: "<fd>:<parent pid>". The pid keeps a
// grandchild that inherited the variable through another exec from writing to a stranger's pipe.
int InheritedExitPipe() {
  const char* value = std::getenv(kExitPipeVariable);
  if (!value) return -1;
  int fd = -1;
  long parent = -1;
  if (std::sscanf(value, "%d:%ld", &fd, &parent) != 2 || fd < 3 ||
      parent != static_cast<long>(getppid()))
    return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
  return fd;
}

[[noreturn]] void ExitWith(UINT code) noexcept {
  const int fd = InheritedExitPipe();
  if (fd >= 0) {
    const std::uint32_t whole = code;
    [[maybe_unused]] const ssize_t ignored = write(fd, &whole, sizeof whole);
  }
  std::fflush(nullptr);
  _exit(static_cast<int>(code & 0xFFu));
}

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
  if (got <= 0) return {};
  path.resize(static_cast<std::size_t>(got));
  return std::string(internal::ParentFolder(path));
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string AbsoluteFrom(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return path;
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd + "/" + path;
}

// The program file for a name (see SpawnProcess); empty with the last error set when none.
std::string ResolveProgram(std::string_view name, bool alwaysPath) {
  const std::string file = internal::NativePath(ProgramFile(name).c_str());
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  if (alwaysPath || file.find('/') != std::string::npos) {
    const std::string path = AbsoluteFrom(file);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      internal::SetPathError(path, errno);
      return {};
    }
    return path;
  }
  std::vector<std::string> folders;
  if (std::string own = ProgramFolder(); !own.empty()) folders.push_back(own);
  if (const char* pathList = std::getenv("PATH")) {
    std::string_view rest(pathList);
    while (true) {
      const auto colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (!folder.empty() && folder != ".")
        folders.emplace_back(folder);  // never the current folder
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& folder : folders) {
    std::string path = folder + "/" + file;
    if (IsExecutableFile(path)) return path;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return {};
}

std::string VariableName(std::string_view entry) {
  return std::string(entry.substr(0, entry.find('=')));
}

std::vector<std::string> ChildEnvironment(const SpawnOptions& options, const std::string& exitEntry,
                                          const std::string& inheritedEntry) {
  std::vector<std::string> entries;
  if (!options.replaceEnvironment) {
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  }
  for (const auto& entry : options.environment) {
    const std::string name = VariableName(entry);
    std::erase_if(entries, [&](const std::string& e) { return VariableName(e) == name; });
    entries.push_back(entry);
  }
  // This process's own pipe and list mean nothing to the child.
  std::erase_if(entries, [](const std::string& e) {
    const std::string name = VariableName(e);
    return name == kExitPipeVariable || name == internal::kInheritedHandlesVariable;
  });
  entries.push_back(exitEntry);
  if (!inheritedEntry.empty()) entries.push_back(inheritedEntry);
  return entries;
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Release() { return std::exchange(fd, -1); }
  void Reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

DWORD SpawnErrorCode(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD:
      return ERROR_BAD_EXE_FORMAT;
    default:
      return Win32ErrorFromErrno(err);
  }
}

// The child's own descriptor (the standard ones), or -1 for "keep the caller's".
int StandardDescriptor(HANDLE handle, std::vector<std::shared_ptr<DescriptorObject>>& keep) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return -1;
  auto object = HandleGet<DescriptorObject>(handle);
  if (!object || object->Descriptor() < 0) return -1;
  keep.push_back(object);
  return object->Descriptor();
}

std::shared_ptr<ProcessObject> Spawn(const std::string& program,
                                     const std::vector<std::string>& argv,
                                     const SpawnOptions& options) {
  if (!StartWatcher()) return nullptr;
  if (!options.currentDirectory.empty()) {
    struct stat st {};
    if (stat(options.currentDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return nullptr;
    }
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return SetLastErrorFromErrno(), nullptr;
  Descriptor readEnd(pipeFds[0]);
  // Above the standard descriptors, so the child's dup2 onto 0..2 never hits it.
  Descriptor writeEnd(pipeFds[1] > 2 ? pipeFds[1] : fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 3));
  if (pipeFds[1] <= 2) close(pipeFds[1]);
  if (writeEnd.fd < 0) return SetLastErrorFromErrno(), nullptr;
  fcntl(readEnd.fd, F_SETFL, O_NONBLOCK);
  // Our own exit pipe (a child of a child) is no business of the grandchild's.
  if (const int own = InheritedExitPipe(); own >= 0) fcntl(own, F_SETFD, FD_CLOEXEC);

  std::vector<std::shared_ptr<DescriptorObject>>
      keep;  // their descriptors stay open until the spawn
  FileActions actions;
  const int standard[3] = {StandardDescriptor(options.standardInput, keep),
                           StandardDescriptor(options.standardOutput, keep),
                           StandardDescriptor(options.standardError, keep)};
  const std::string* files[3] = {&options.standardInputFile, &options.standardOutputFile,
                                 &options.standardErrorFile};
  constexpr int kFileFlags[3] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND};
  for (int target = 0; target < 3; ++target) {
    if (standard[target] >= 0)
      posix_spawn_file_actions_adddup2(&actions.actions, standard[target], target);
    else if (!files[target]->empty())
      posix_spawn_file_actions_addopen(&actions.actions, target, files[target]->c_str(),
                                       kFileFlags[target], 0600);
  }
  std::vector<int> inherited;
  if (options.inheritHandles) {
    for (auto& object : internal::InheritableObjects()) {
      const int fd = object->Descriptor();
      // dup2 onto itself clears close-on-exec in the child only.
      posix_spawn_file_actions_adddup2(&actions.actions, fd, fd);
      inherited.push_back(fd);
      keep.push_back(std::move(object));
    }
  }
  // The exit pipe reaches the child at its own number, or at 3 when every other descriptor is
  // closed behind it.
  const bool closeOthers = options.closeOtherDescriptors && inherited.empty();
  const int childExitFd = closeOthers ? 3 : writeEnd.fd;
  posix_spawn_file_actions_adddup2(&actions.actions, writeEnd.fd, childExitFd);
  if (closeOthers) posix_spawn_file_actions_addclosefrom_np(&actions.actions, childExitFd + 1);
  if (!options.currentDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions.actions, options.currentDirectory.c_str());
  }

  // A child starts with default signal handling and nothing blocked, whatever this process set.
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  posix_spawnattr_setsigdefault(&attributes.attributes, &all);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string exitEntry = std::string(kExitPipeVariable) + "=" + std::to_string(childExitFd) +
                                ":" + std::to_string(getpid());
  const std::vector<std::string> environment = ChildEnvironment(
      options, exitEntry,
      inherited.empty() ? std::string() : internal::InheritedHandlesEntry(inherited));
  std::vector<char*> argp, envp;
  for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
  argp.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes,
                             argp.data(), envp.data());
  if (rc != 0) {
    SetLastError(SpawnErrorCode(rc));
    return nullptr;
  }
  writeEnd.Reset();  // the parent's copy: the child holds the pipe alone
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    const int err = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    SetLastError(Win32ErrorFromErrno(err));
    return nullptr;
  }
  auto process = std::make_shared<ProcessObject>(pid, pidfd, readEnd.Release(), true);
  Watch(process);
  return process;
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return HandleGet<ProcessObject>(handle);
}

// lpEnvironment as entries: ANSI (UTF-8) or UTF-16 strings, each NUL-terminated, then one more NUL.
std::optional<std::vector<std::string>> EnvironmentBlock(LPVOID block, bool unicode) {
  std::vector<std::string> entries;
  if (unicode) {
    for (const auto* p = static_cast<const WCHAR*>(block); *p;) {
      auto entry = internal::Utf8FromUtf16(p);
      if (!entry) return std::nullopt;
      while (*p) ++p;
      ++p;
      entries.push_back(std::move(*entry));
    }
  } else {
    for (const char* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
      entries.emplace_back(p);
  }
  return entries;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (i == line.size()) return args;
  std::string program;
  if (line[i] == '"') {
    const auto close = line.find('"', i + 1);
    program = line.substr(i + 1,
                          close == std::string_view::npos ? std::string_view::npos : close - i - 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !blank(line[i])) program += line[i++];
  }
  args.push_back(std::move(program));
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) arg += '"', ++i;  // escaped; an even run leaves the '"' to quote
        } else {
          arg.append(run, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          quoted = false;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && blank(c)) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

HANDLE SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options,
                    DWORD* processId) noexcept {
  return internal::Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    if (argv.empty() || argv[0].empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const std::string program = ResolveProgram(argv[0], false);
    if (program.empty()) return nullptr;
    auto process = Spawn(program, argv, options);
    if (!process) return nullptr;
    if (processId) *processId = static_cast<DWORD>(process->Pid());
    const DWORD token = HandleInsert(process);
    SetLastError(ERROR_SUCCESS);
    return TokenToHandle(token);
  });
}

namespace internal {

int ProcessIdOfHandle(HANDLE handle) {
  if (handle == GetCurrentProcess()) return static_cast<int>(getpid());
  const auto process = ProcessOf(handle);
  return process ? process->Pid() : -1;
}

}  // namespace internal
}  // namespace platform

using platform::internal::Guarded;

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) noexcept {
  if (!lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwCreationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::vector<std::string> argv =
        lpCommandLine ? platform::SplitCommandLine(lpCommandLine) : std::vector<std::string>{};
    if (argv.empty()) {
      if (!lpApplicationName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      argv.emplace_back(lpApplicationName);
    }
    const std::string program = platform::ResolveProgram(
        lpApplicationName ? lpApplicationName : argv[0], lpApplicationName != nullptr);
    if (program.empty()) return FALSE;
    platform::SpawnOptions options;
    if (lpCurrentDirectory)
      options.currentDirectory = platform::internal::NativePath(lpCurrentDirectory);
    if (lpEnvironment) {
      auto entries = platform::EnvironmentBlock(
          lpEnvironment, (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
      if (!entries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      options.replaceEnvironment = true;
      options.environment = std::move(*entries);
    }
    options.inheritHandles = bInheritHandles != FALSE;
    if (lpStartupInfo && (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES)) {
      options.standardInput = lpStartupInfo->hStdInput;
      options.standardOutput = lpStartupInfo->hStdOutput;
      options.standardError = lpStartupInfo->hStdError;
    }
    auto process = platform::Spawn(program, argv, options);
    if (!process) return FALSE;
    auto thread = std::make_shared<platform::PrimaryThreadObject>(process);
    const DWORD processToken = platform::HandleInsert(process);
    const DWORD threadToken = platform::HandleInsert(std::move(thread));
    lpProcessInformation->hProcess = platform::TokenToHandle(processToken);
    lpProcessInformation->hThread = platform::TokenToHandle(threadToken);
    lpProcessInformation->dwProcessId = static_cast<DWORD>(process->Pid());
    lpProcessInformation->dwThreadId = static_cast<DWORD>(process->Pid());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  });
}

void ExitProcess(UINT uExitCode) noexcept { platform::ExitWith(uExitCode); }

DWORD GetProcessId(HANDLE Process) noexcept {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    const int pid = platform::internal::ProcessIdOfHandle(Process);
    if (pid <= 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    return static_cast<DWORD>(pid);
  });
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) noexcept {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hProcess == GetCurrentProcess()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto process = platform::ProcessOf(hProcess);
    if (!process) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    *lpExitCode = process->ExitCode();
    return TRUE;
  });
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) noexcept {
  if (hProcess == GetCurrentProcess()) platform::ExitWith(uExitCode);
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto process = platform::ProcessOf(hProcess);
    if (!process) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return process->Terminate(uExitCode);
  });
}

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) noexcept {
  const int pid = static_cast<int>(dwProcessId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    if (!platform::StartWatcher()) return nullptr;
    std::shared_ptr<platform::ProcessObject> process;
    {
      platform::Watcher& watcher = platform::TheWatcher();
      std::lock_guard lock(watcher.mutex);
      if (auto it = watcher.byPid.find(pid); it != watcher.byPid.end()) process = it->second.lock();
    }
    if (!process) {
      const int pidfd = platform::PidfdOpen(pid);
      if (pidfd < 0) {
        SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER
                                    : platform::Win32ErrorFromErrno(errno));
        return nullptr;
      }
      process = std::make_shared<platform::ProcessObject>(pid, pidfd, -1, false);
      platform::Watch(process);
    }
    const DWORD token = platform::HandleInsert(process);
    SetLastError(ERROR_SUCCESS);
    return platform::TokenToHandle(token);
  });
}

HANDLE GetCurrentProcess() noexcept { return INVALID_HANDLE_VALUE; }
