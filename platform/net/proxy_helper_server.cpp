// qem_pac_helper.so: the in-process server of the stand-in proxy auto-configuration helper.
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guard.h"
#include "platform/net/proxy_helper.h"

#define QEM_PAC_HELPER_API extern "C" __attribute__((visibility("default")))

QEM_PAC_HELPER_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != platform::kProxyHelperStandInClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return platform::automation::Guard([&] {
    auto factory = platform::MakeComObject<platform::ClassFactory>(
        [] { return platform::ComPtr<IUnknown>(platform::CreateProxyHelperStandIn()); });
    return factory->QueryInterface(riid, ppv);
  });
}

// The library stays loaded once loaded (the class registry never unloads it).
QEM_PAC_HELPER_API HRESULT DllCanUnloadNow() { return S_FALSE; }

QEM_PAC_HELPER_API HRESULT DllRegisterServer() { return platform::RegisterProxyHelperStandIn(); }

QEM_PAC_HELPER_API HRESULT DllUnregisterServer() {
  return platform::UnregisterProxyHelperStandIn();
}
