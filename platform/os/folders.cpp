// Where the platform keeps its files; all of it follows the environment of the moment.
#include "platform/os/folders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/os/last_error.h"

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
  if (problem.empty()) return dir;
  SayRefusal("the runtime folder " + dir + " " + problem +
             ": refused (it must be this user's own, mode 0700)");
  SetLastError(ERROR_ACCESS_DENIED);
  return {};
}

int OpenRuntimeFile(const std::string& name, int flags) {
  const std::string dir = RuntimeDir();
  if (dir.empty()) {
    errno = EACCES;
    return -1;
  }
  const int fd = open((dir + name).c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    SayRefusal(dir + name + (S_ISREG(st.st_mode) ? " belongs to user " + std::to_string(st.st_uid)
                                                 : std::string(" is not a plain file")) +
               ": refused");
    errno = EACCES;
    return -1;
  }
  return fd;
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
