// The job server's in-process exports: the class object of Quillbox.Job1 and its registration.
#include <string>

#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/guard.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/suite/jobserver/job_object.h"

#define QEM_JOBSERVER_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kDescription = "Quillbox job object";
constexpr const char* kClassText = "{0E9387AF-480E-4680-8EC4-03249DE10266}";

// The path of this library, for InprocServer32.
std::string OwnPath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnPath), &self)) {
    return {};
  }
  return platform::ModulePath(self);
}

LONG WriteKeyText(const std::string& key, const char* name, const char* text) {
  HKEY handle = nullptr;
  LONG rv = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &handle, nullptr);
  if (rv != ERROR_SUCCESS) return rv;
  rv = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                      static_cast<DWORD>(std::char_traits<char>::length(text) + 1));
  RegCloseKey(handle);
  return rv;
}

}  // namespace

QEM_JOBSERVER_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_QuillboxJob1) return CLASS_E_CLASSNOTAVAILABLE;
  return platform::automation::Guard([&] {
    auto factory = platform::MakeComObject<platform::ClassFactory>([] {
      auto job = platform::MakeComObject<platform::JobObject>();
      return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(job.Get()));
    });
    return factory->QueryInterface(riid, ppv);
  });
}

// The library stays loaded once a class object was handed out (the platform never unloads
// in-process servers), so there is nothing to count.
QEM_JOBSERVER_API HRESULT DllCanUnloadNow() { return S_FALSE; }

// Quillbox.Job1.1 is the class's ProgID, Quillbox.Job1 its version-independent one (CurVer).
QEM_JOBSERVER_API HRESULT DllRegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return E_UNEXPECTED;
  HRESULT hr = platform::RegisterInprocServer(CLSID_QuillboxJob1, kQuillboxJob1VersionProgId, path,
                                              kDescription);
  if (FAILED(hr)) return hr;
  const std::string classKey = std::string("CLSID\\") + kClassText;
  const std::string progIdKey = kQuillboxJob1ProgId;
  const LONG rv[] = {
      WriteKeyText(classKey + "\\VersionIndependentProgID", nullptr, kQuillboxJob1ProgId),
      WriteKeyText(progIdKey, nullptr, kDescription),
      WriteKeyText(progIdKey + "\\CLSID", nullptr, kClassText),
      WriteKeyText(progIdKey + "\\CurVer", nullptr, kQuillboxJob1VersionProgId),
  };
  for (LONG code : rv)
    if (code != ERROR_SUCCESS) return HRESULT_FROM_WIN32(code);
  return S_OK;
}

QEM_JOBSERVER_API HRESULT DllUnregisterServer() {
  const HRESULT hr = platform::UnregisterServer(CLSID_QuillboxJob1, kQuillboxJob1VersionProgId);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, kQuillboxJob1ProgId);
  return hr;
}
