// Registration of in-process and local servers under HKEY_CLASSES_ROOT.
#include "platform/automation/class_registry.h"
#include "platform/automation/internal/class_store.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/key_names.h"
#include "platform/automation/internal/text_helpers.h"
#include "platform/os/ascii_case.h"
#include "platform/os/text.h"

namespace platform {

using automation::ClassKey;
using automation::DeleteClassKey;
using automation::GuidText;
using automation::IsValidProgId;
using automation::ReadClassValue;
using automation::WriteClassValue;

namespace {

// The CLSID keys first: a ProgID must never point at a class that is not there.
HRESULT RegisterServer(const CLSID& clsid, std::string_view progId, std::string_view serverKey,
                       std::string_view server, std::string_view description) {
  // Checked before any write, so a bad argument leaves the registry as it was. An empty progId is
  // valid and registers the class by CLSID alone.
  if (server.empty() || (!progId.empty() && !IsValidProgId(progId))) return E_INVALIDARG;
  return automation::Guard([&] {
    const std::string key = ClassKey(clsid);
    const std::string progIdKey(progId);
    HRESULT hr = WriteClassValue(key, "", description);
    // Each write runs only while hr is still a success, so the first failure ends the chain and is
    // returned; keys written before it stay.
    if (SUCCEEDED(hr)) hr = WriteClassValue(key + "\\" + std::string(serverKey), "", server);
    if (SUCCEEDED(hr) && !progId.empty()) hr = WriteClassValue(key + "\\ProgID", "", progId);
    if (SUCCEEDED(hr) && !progId.empty()) hr = WriteClassValue(progIdKey, "", description);
    // Written last: for the progId "Demo.App", the value of "Demo.App\CLSID" becomes the GUID
    // text, which UnregisterServer later reads to tell whose ProgID it is.
    if (SUCCEEDED(hr) && !progId.empty())
      hr = WriteClassValue(progIdKey + "\\CLSID", "", GuidText(clsid));
    return hr;
  });
}

}  // namespace

HRESULT RegisterInprocServer(const CLSID& clsid, std::string_view progId,
                             std::string_view libraryPath, std::string_view description) noexcept {
  return RegisterServer(clsid, progId, "InprocServer32", libraryPath, description);
}

HRESULT RegisterLocalServer(const CLSID& clsid, std::string_view progId,
                            std::string_view commandLine, std::string_view description) noexcept {
  return RegisterServer(clsid, progId, "LocalServer32", commandLine, description);
}

HRESULT UnregisterServer(const CLSID& clsid, std::string_view progId) noexcept {
  if (!progId.empty() && !IsValidProgId(progId)) return E_INVALIDARG;
  return automation::Guard([&] {
    HRESULT hr = DeleteClassKey(ClassKey(clsid));
    // When the class key cannot be deleted, the ProgID stays too, so it is not removed ahead of
    // its class.
    if (FAILED(hr) || progId.empty()) return hr;
    const std::string progIdKey(progId);
    const auto owner = ReadClassValue(progIdKey + "\\CLSID");
    // A ProgID that now names another class is kept. One without a readable CLSID value counts as
    // ours and is deleted; case is ignored because GUID hex digits may be written either way.
    const bool ours = !owner || EqualsNoCase(Utf8ToUtf16(*owner),
                                                                    Utf8ToUtf16(GuidText(clsid)));
    return ours ? DeleteClassKey(progIdKey) : S_OK;
  });
}

}  // namespace platform
