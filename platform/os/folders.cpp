// Where the platform keeps its files; all of it follows the environment of the moment.
#include "platform/os/folders.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/last_error.h"
#include "platform/os/version_record.h"

namespace platform {
namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// One line on standard error, said once, not on each of the sockets and tables that callers
// go on to ask for. The layer sits below the suite's logs.
void SayRefusal(const std::string& what) {
  const std::string line = "quillbox: " + what + "\n";
  static std::mutex mutex;
  static std::string said;
  std::lock_guard lock(mutex);
  if (said == line) return;
  said = line;
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) return;  // nowhere else to say it
}

// 1 end, 0 answer the failure, -1 not chosen: a program of the suite ends, another answers.
std::atomic<int> g_refusalEnds{-1};

// A program of the suite carries its version record (every program the build makes does).
// Another program that loads the suite's libraries (a caller of the connector, a PKCS#11
// client, a test) is not ended for a refusal: it gets the failure back, since ending it could
// lose its user's work.
bool ProgramOfTheSuite() {
  static const bool ours = ReadVersionRecord("/proc/self/exe").has_value();
  return ours;
}

// Says the refusal and ends the program; where the ending is turned off, or in a program that
// is not the suite's, answers the failure.
void Refuse(const std::string& what) {
  SayRefusal(what);
  const int chosen = g_refusalEnds.load(std::memory_order_relaxed);
  if (chosen == 1 || (chosen < 0 && ProgramOfTheSuite())) _exit(kRuntimeRefusedExitCode);
  SetLastError(ERROR_ACCESS_DENIED);
  errno = EACCES;
}

// A private folder holds only this user's files and sockets: an entry of another user, or a
// link, was put there to be used in place of ours. The first entry found, with its fault, or
// empty. A folder found clean is looked at once per process (the opens check each file again);
// one that held such an entry is looked at again on every call, so that no later call of the
// process uses what its first one refused, until the entry has gone.
std::string ForeignEntry(const std::string& dir) {
  static std::mutex mutex;
  static std::string looked, found;
  std::lock_guard lock(mutex);
  if (looked == dir && found.empty()) return {};
  looked = dir;
  found.clear();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!folder) {
    if (fd >= 0) close(fd);
    return {};
  }
  while (const dirent* entry = readdir(folder)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    struct stat st {};
    if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      found = dir + entry->d_name + " is a link";
    } else if (st.st_uid != geteuid()) {
      found = dir + entry->d_name + " belongs to user " + std::to_string(st.st_uid);
    } else {
      continue;
    }
    break;
  }
  closedir(folder);
  return found;
}

std::string HomeDir() { return EnvOr("HOME", "/tmp"); }

std::string FindInstallDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&InstallDir), &info) && info.dli_fname) {
    std::string file = info.dli_fname;
    char resolved[4096];
    if (realpath(file.c_str(), resolved)) file = resolved;
    const auto slash = file.rfind('/');
    if (slash != std::string::npos) return file.substr(0, slash + 1);
  }
  return "./";
}

}  // namespace

// The library does not move while loaded: found once.
std::string InstallDir() {
  static const std::string dir = FindInstallDir();
  return dir;
}

std::string RootDir() {
  const char* root = std::getenv("QEM_ROOT");
  return root && *root ? WithSlash(root) : InstallDir();
}

std::string MachineAutostartFolder() {
  const char* root = std::getenv("QEM_ROOT");
  return root && *root ? RootDir() + "xdg/autostart/" : std::string("/etc/xdg/autostart/");
}

std::string WindowsDir() { return RootDir() + "windows/"; }

std::string UserConfigDir() {
  return WithSlash(EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config")) + "quillbox/";
}

std::string RuntimeDirProblem(const std::string& dir) {
  // lstat of the name without its slash, so a link put in the folder's place is not followed.
  struct stat st {};
  if (lstat(dir.substr(0, dir.size() - 1).c_str(), &st) != 0) return "cannot be created";
  if (S_ISLNK(st.st_mode)) return "is a link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != geteuid())
    return "belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
           std::to_string(geteuid()) + ")";
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("has mode ") + mode + ", not 0700";
  }
  return {};
}

std::string RuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && *runtime ? WithSlash(runtime) + "quillbox/"
                                        : "/tmp/quillbox-" + std::to_string(getuid()) + "/";
  MakeDirectories(dir, 0700);
  const std::string problem = RuntimeDirProblem(dir);
  if (problem.empty()) {
    const std::string foreign = ForeignEntry(dir);
    if (foreign.empty()) return dir;
    // A client that goes on (not a program of the suite) gets no folder: none of its calls
    // uses what was refused.
    Refuse(foreign + ": refused");
    return {};
  }
  Refuse("the runtime folder " + dir + " " + problem +
         ": refused (it must be this user's own, mode 0700)");
  return {};
}

void SetRuntimeRefusalEndsProcess(bool ends) {
  g_refusalEnds.store(ends ? 1 : 0, std::memory_order_relaxed);
}

void RefuseRuntimeFile(const std::string& path, const std::string& why) {
  Refuse(path + " " + why + ": refused");
}

int OpenRuntimeFile(const std::string& name, int flags) {
  const std::string dir = RuntimeDir();
  if (dir.empty()) {
    errno = EACCES;
    return -1;
  }
  const std::string path = dir + name;
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st {};
  if (fd < 0) {
    // A missing file is no refusal (a notice not written yet); anything in its way is.
    const int error = errno;
    if (error == ELOOP) {
      RefuseRuntimeFile(path, "is a link");
    } else if (error == EISDIR || error == ENXIO || error == ENODEV) {
      RefuseRuntimeFile(path, "is not a plain file");
    } else if (error == EACCES && lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid()) {
      RefuseRuntimeFile(path, "belongs to user " + std::to_string(st.st_uid));
    } else {
      errno = error;
    }
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    RefuseRuntimeFile(path, S_ISREG(st.st_mode) ? "belongs to user " + std::to_string(st.st_uid)
                                                : std::string("is not a plain file"));
    return -1;
  }
  return fd;
}

bool RuntimeSocketAddress(const std::string& path, sockaddr_un& address, int* folder) {
  *folder = -1;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    Refuse("the runtime folder " + dir + "/ cannot be opened for its sockets (" + std::strerror(errno) +
           "): refused");
    return false;
  }
  {
    const std::string through = "/proc/self/fd/" + std::to_string(fd);
    const std::string reached = through + "/" + path.substr(slash + 1);
    struct stat st {};
    const bool fits = reached.size() < sizeof address.sun_path;
    if (fits && stat(through.c_str(), &st) == 0) {
      std::memcpy(address.sun_path, reached.c_str(), reached.size() + 1);
      *folder = fd;
      return true;
    }
    // Without /proc the folder's short name is not there: say so, not only the length.
    const std::string why = fits ? std::string(", and ") + through + " cannot be reached (" + std::strerror(errno) + ")"
                                 : std::string();
    close(fd);
    Refuse("the runtime folder " + dir + "/ is too deep for its sockets (" + std::to_string(path.size()) +
           " bytes; a socket's path holds at most " + std::to_string(sizeof address.sun_path - 1) + ")" +
           why + ": refused");
    return false;
  }
}

bool MakeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
