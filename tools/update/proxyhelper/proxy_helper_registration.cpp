// qemProxyHelper's registry entries.
#include "tools/update/proxyhelper/proxy_helper_registration.h"

#include "tools/update/proxyhelper/proxy_helper_ids.h"

#include "platform/automation/class_registry.h"
#include "platform/automation/guard.h"
#include "platform/automation/guid.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

#include <string>

namespace {

using platform::automation::ComFailure;

std::string GuidText(const GUID& guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return platform::Utf16ToUtf8(text);
}

void Check(LONG rc) {
  if (rc != ERROR_SUCCESS) throw ComFailure{HRESULT_FROM_WIN32(static_cast<DWORD>(rc))};
}

// Creates HKCR\key and sets its value name (null: the default value) to text, unless text is null.
void Write(const std::string& key, const char* name, const std::string* text) {
  HKEY handle = nullptr;
  Check(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &handle, nullptr));
  LONG rc = ERROR_SUCCESS;
  if (text)
    rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                        static_cast<DWORD>(text->size() + 1));
  RegCloseKey(handle);
  Check(rc);
}

void Write(const std::string& key, const std::string& text) { Write(key, nullptr, &text); }

}  // namespace

HRESULT CqemRegisterProxyHelper(std::string_view libraryPath) noexcept {
  if (libraryPath.empty()) return E_INVALIDARG;
  return platform::automation::Guard([&] {
    const std::string path(libraryPath);
    const std::string name(kQemProxyHelperClassName);
    const std::string versioned(kQemProxyHelperProgId);
    const std::string current(kQemProxyHelperCurrentProgId);
    const std::string clsid = GuidText(CLSID_qemProxyHelper1);
    const std::string libid = GuidText(LIBID_QEMPROXYHELPERLib);

    Write(versioned, name);
    Write(versioned + "\\CLSID", clsid);
    Write(current, name);
    Write(current + "\\CLSID", clsid);
    Write(current + "\\CurVer", versioned);

    const std::string classKey = "CLSID\\" + clsid;
    Write(classKey, name);
    Write(classKey + "\\ProgID", versioned);
    Write(classKey + "\\VersionIndependentProgID", current);
    Write(classKey + "\\Programmable", nullptr, nullptr);
    Write(classKey + "\\InprocServer32", path);
    const std::string apartment = "Apartment";
    Write(classKey + "\\InprocServer32", "ThreadingModel", &apartment);
    Write(classKey + "\\TypeLib", libid);

    const std::string libKey = "TypeLib\\" + libid + "\\" + std::string(kQemProxyHelperLibVersion);
    Write(libKey, std::string(kQemProxyHelperLibHelp));
    Write(libKey + "\\0\\win32", path);
    Write(libKey + "\\FLAGS", std::string("0"));
    const std::size_t slash = path.find_last_of('/');
    Write(libKey + "\\HELPDIR", slash == std::string::npos ? std::string() : path.substr(0, slash));
    return S_OK;
  });
}

HRESULT CqemUnregisterProxyHelper() noexcept {
  return platform::automation::Guard([&] {
    for (std::string_view progId : {kQemProxyHelperProgId, kQemProxyHelperCurrentProgId}) {
      const HRESULT hr = platform::UnregisterServer(CLSID_qemProxyHelper1, progId);
      if (FAILED(hr)) return hr;
    }
    const std::string libKey = "TypeLib\\" + GuidText(LIBID_QEMPROXYHELPERLib);
    const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, libKey.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    return S_OK;
  });
}
