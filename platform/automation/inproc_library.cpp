// dlopen of in-process servers, cached by path; libraries are never unloaded, so class objects
// and objects they created stay valid.
#include "platform/automation/internal/inproc_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/os/folders.h"

namespace platform::automation {
namespace {

struct Libraries {
  std::mutex mutex;
  std::map<std::string, void*> loaded;  // path -> dlopen handle
};

Libraries& TheLibraries() {
  static Libraries* libraries = new Libraries;  // never destroyed, as the libraries it holds
  return *libraries;
}

std::string ResolvePath(std::string path) {
  for (auto& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path[0] != '/') path = InstallDir() + path;
  return path;
}

}  // namespace

HRESULT InprocEntryPoint(const std::string& registered, LPFNGETCLASSOBJECT* entry) {
  *entry = nullptr;
  if (registered.empty()) return CO_E_DLLNOTFOUND;
  const std::string path = ResolvePath(registered);
  Libraries& libraries = TheLibraries();
  std::lock_guard lock(libraries.mutex);
  void* handle = nullptr;
  const auto found = libraries.loaded.find(path);
  if (found != libraries.loaded.end()) {
    handle = found->second;
  } else {
    if (access(path.c_str(), F_OK) != 0) return CO_E_DLLNOTFOUND;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_ERRORINDLL;
    libraries.loaded.emplace(path, handle);
  }
  *entry = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
  return *entry ? S_OK : CO_E_ERRORINDLL;
}

}  // namespace platform::automation
