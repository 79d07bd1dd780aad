// Loading of in-process servers through LoadLibraryA, cached by registered path; libraries are
// never freed, so class objects and the objects they made stay valid.
#include "platform/automation/internal/inproc_library.h"

#include <map>
#include <mutex>

#include "platform/os/last_error.h"
#include "platform/os/library.h"

namespace platform::automation {
namespace {

struct Libraries {
  std::mutex mutex;
  std::map<std::string, HMODULE> loaded;  // registered path -> module
};

Libraries& TheLibraries() {
  static Libraries* libraries = new Libraries;  // never destroyed, as the libraries it holds
  return *libraries;
}

}  // namespace

HRESULT InprocEntryPoint(const std::string& path, LPFNGETCLASSOBJECT* entry) {
  *entry = nullptr;
  if (path.empty()) return CO_E_DLLNOTFOUND;
  Libraries& libraries = TheLibraries();
  std::lock_guard lock(libraries.mutex);
  HMODULE module = nullptr;
  const auto found = libraries.loaded.find(path);
  if (found != libraries.loaded.end()) {
    module = found->second;
  } else {
    module = LoadLibraryA(path.c_str());
    if (!module) return GetLastError() == ERROR_MOD_NOT_FOUND ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    libraries.loaded.emplace(path, module);
  }
  *entry = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  return *entry ? S_OK : CO_E_ERRORINDLL;
}

}  // namespace platform::automation
