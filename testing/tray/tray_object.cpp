// The recording tray's COM face: the in-process class Quillbox.TrayO (IqemTraySvr), each method
// logged with its arguments (texts as UTF-8). Every method answers S_OK, except
// qemShowInfoDialog, which answers its text number as a success HRESULT, so a test sees the
// method's result come back through the kernel's tray client.
#include <string>

#include "kernel/base/tray_interface.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guard.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "testing/tray/tray_log.h"

#define QEM_TRAY_API extern "C" __attribute__((visibility("default")))

namespace {

using qem::testing::tray::Record;

std::string T(BSTR text) {
  return text ? platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : "(null)";
}
std::string N(long value) { return std::to_string(value); }

class TrayObject final : public platform::DispatchObject, public IqemTraySvr {
 public:
  TrayObject() : DispatchObject(kQuillboxTrayOProgId) {}

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject && riid == IID_IqemTraySvr) {
      *ppvObject = static_cast<IqemTraySvr*>(this);
      AddRef();
      return S_OK;
    }
    return DispatchObject::QueryInterface(riid, ppvObject);
  }
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* p) override { return DispatchObject::GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override {
    return DispatchObject::GetTypeInfo(i, l, p);
  }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return DispatchObject::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                 UINT* u) override {
    return DispatchObject::Invoke(d, r, l, f, p, v, e, u);
  }

  HRESULT setActiveWindow(LONG window) override { return Say("setActiveWindow " + N(window)); }
  HRESULT qemHideChipIcon(BSTR reader) override { return Say("qemHideChipIcon " + T(reader)); }
  HRESULT qemAddChipMenuItem(BSTR reader, LONG text, LONG command) override {
    return Say("qemAddChipMenuItem " + T(reader) + "|" + N(text) + "|" + N(command));
  }
  HRESULT qemAddSEMMenuItem(LONG text, LONG command) override {
    return Say("qemAddSEMMenuItem " + N(text) + "|" + N(command));
  }
  HRESULT qemSetDsgnColors(LONG first, LONG second) override {
    return Say("qemSetDsgnColors " + N(first) + "|" + N(second));
  }
  HRESULT qemStopSEMRotation() override { return Say("qemStopSEMRotation"); }
  HRESULT qemStartSEMRotation() override { return Say("qemStartSEMRotation"); }
  HRESULT qemMMVAlert(BSTR tip, BSTR text, BSTR headline) override {
    return Say("qemMMVAlert " + T(tip) + "|" + T(text) + "|" + T(headline));
  }
  HRESULT qemSetSEMWindow(LONG window) override { return Say("qemSetSEMWindow " + N(window)); }
  HRESULT qemCardUnknown(BSTR reader, LONG value) override {
    return Say("qemCardUnknown " + T(reader) + "|" + N(value));
  }
  HRESULT qemCardIdentify(BSTR reader, LONG value) override {
    return Say("qemCardIdentify " + T(reader) + "|" + N(value));
  }
  HRESULT qemCardActive(BSTR reader, LONG value) override {
    return Say("qemCardActive " + T(reader) + "|" + N(value));
  }
  HRESULT qemCardPresent(BSTR reader, LONG value) override {
    return Say("qemCardPresent " + T(reader) + "|" + N(value));
  }
  HRESULT qemCardIdentified(BSTR reader, BSTR card, LONG value) override {
    return Say("qemCardIdentified " + T(reader) + "|" + T(card) + "|" + N(value));
  }
  HRESULT qemCardAbsent(BSTR reader, LONG value) override {
    return Say("qemCardAbsent " + T(reader) + "|" + N(value));
  }
  HRESULT qemAddChipTray(BSTR reader, LONG source) override {
    return Say("qemAddChipTray " + T(reader) + "|" + N(source));
  }
  HRESULT qemStartTrayApplication(LONG mode) override {
    return Say("qemStartTrayApplication " + N(mode));
  }
  HRESULT qemStopTrayApplication() override { return Say("qemStopTrayApplication"); }
  HRESULT qemShowInfoDialog(LONG text) override {
    Say("qemShowInfoDialog " + N(text));
    return text >= 0 ? static_cast<HRESULT>(text) : S_OK;
  }
  HRESULT qemHideInfoDialog() override { return Say("qemHideInfoDialog"); }

 private:
  ~TrayObject() override = default;
  static HRESULT Say(const std::string& line) {
    Record(line);
    return S_OK;
  }
};

std::string OwnPath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnPath), &self))
    return {};
  return platform::ModulePath(self);
}

}  // namespace

QEM_TRAY_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_QuillboxTrayO) return CLASS_E_CLASSNOTAVAILABLE;
  return platform::automation::Guard([&] {
    auto factory = platform::MakeComObject<platform::ClassFactory>([] {
      auto tray = platform::MakeComObject<TrayObject>();
      return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(tray.Get()));
    });
    return factory->QueryInterface(riid, ppv);
  });
}

QEM_TRAY_API HRESULT DllCanUnloadNow() { return S_FALSE; }

QEM_TRAY_API HRESULT DllRegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return E_UNEXPECTED;
  return platform::RegisterInprocServer(CLSID_QuillboxTrayO, kQuillboxTrayOProgId, path,
                                        "Quillbox recording tray");
}

QEM_TRAY_API HRESULT DllUnregisterServer() {
  return platform::UnregisterServer(CLSID_QuillboxTrayO, kQuillboxTrayOProgId);
}
