// qemProxyHelper.so: the four exports of an in-process COM server, and its class object.
#include "tools/update/proxyhelper/proxy_helper.h"
#include "tools/update/proxyhelper/proxy_helper_ids.h"
#include "tools/update/proxyhelper/proxy_helper_registration.h"

#include "platform/automation/guard.h"
#include "platform/os/library.h"

#include <atomic>
#include <string>

#define QEM_PROXY_HELPER_API extern "C" __attribute__((visibility("default")))

namespace {

// The class object. Its locks count with the live objects, so DllCanUnloadNow keeps a locked
// library loaded.
class Factory final : public IClassFactory {
 public:
  Factory() = default;
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    AddRef();
    *ppvObject = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    return platform::automation::Guard(
        [&] { return CqemCreateProxyHelper()->QueryInterface(riid, ppvObject); });
  }
  HRESULT LockServer(BOOL fLock) override {
    if (fLock)
      ++CqemProxyHelperLiveCount();
    else
      --CqemProxyHelperLiveCount();
    return S_OK;
  }

 private:
  ~Factory() = default;
  std::atomic<ULONG> m_refs{1};
};

std::string OwnPath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnPath), &self))
    return {};
  char path[MAX_PATH] = "";
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

}  // namespace

QEM_PROXY_HELPER_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_qemProxyHelper1) return CLASS_E_CLASSNOTAVAILABLE;
  return platform::automation::Guard([&] {
    IClassFactory* factory = new Factory();
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  });
}

// S_OK only when no object lives and no lock is held.
QEM_PROXY_HELPER_API HRESULT DllCanUnloadNow() {
  return CqemProxyHelperLiveCount() == 0 ? S_OK : S_FALSE;
}

QEM_PROXY_HELPER_API HRESULT DllRegisterServer() { return CqemRegisterProxyHelper(OwnPath()); }

QEM_PROXY_HELPER_API HRESULT DllUnregisterServer() { return CqemUnregisterProxyHelper(); }
