// Where the platform keeps its files; all of it follows the environment of the moment.
#include "platform/os/folders.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::string RuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && *runtime ? WithSlash(runtime) + "quillbox/"
                                        : "/tmp/quillbox-" + std::to_string(getuid()) + "/";
  MakeDirectories(dir, 0700);
  return dir;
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
