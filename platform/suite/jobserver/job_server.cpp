// The job server's in-process exports: the class objects of Quillbox.Job and Quillbox.Job1 (the
// same job objects under two class ids) and their registration.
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

// The two classes, registered alike: ProgID, version ProgID (CurVer) and class id text.
struct JobClass {
  const CLSID& clsid;
  const char* progId;
  const char* versionProgId;
  const char* classText;
};
const JobClass kClasses[] = {
    {CLSID_QuillboxJob, kQuillboxJobProgId, kQuillboxJobVersionProgId,
     "{452F36D4-4865-474E-9239-C4BB557A3230}"},
    {CLSID_QuillboxJob1, kQuillboxJob1ProgId, kQuillboxJob1VersionProgId,
     "{0E9387AF-480E-4680-8EC4-03249DE10266}"},
};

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
  if (rclsid != CLSID_QuillboxJob1 && rclsid != CLSID_QuillboxJob) return CLASS_E_CLASSNOTAVAILABLE;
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

// For each class: the version ProgID (Quillbox.Job.1, Quillbox.Job1.1) is the class's ProgID, the
// plain one its version-independent ProgID (CurVer).
QEM_JOBSERVER_API HRESULT DllRegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return E_UNEXPECTED;
  for (const JobClass& c : kClasses) {
    HRESULT hr = platform::RegisterInprocServer(c.clsid, c.versionProgId, path, kDescription);
    if (FAILED(hr)) return hr;
    const std::string classKey = std::string("CLSID\\") + c.classText;
    const std::string progIdKey = c.progId;
    const LONG rv[] = {
        WriteKeyText(classKey + "\\VersionIndependentProgID", nullptr, c.progId),
        WriteKeyText(progIdKey, nullptr, kDescription),
        WriteKeyText(progIdKey + "\\CLSID", nullptr, c.classText),
        WriteKeyText(progIdKey + "\\CurVer", nullptr, c.versionProgId),
    };
    for (LONG code : rv)
      if (code != ERROR_SUCCESS) return HRESULT_FROM_WIN32(code);
  }
  return S_OK;
}

QEM_JOBSERVER_API HRESULT DllUnregisterServer() {
  HRESULT first = S_OK;
  for (const JobClass& c : kClasses) {
    const HRESULT hr = platform::UnregisterServer(c.clsid, c.versionProgId);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, c.progId);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}
