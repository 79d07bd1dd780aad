// ClassFactory: object creation through a function, behind the boundary guard.
#include "platform/automation/class_factory.h"

#include "platform/automation/internal/guard.h"

namespace platform {

ClassFactory::ClassFactory(Create create) : m_create(std::move(create)) {}

ClassFactory::~ClassFactory() = default;

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppvObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ClassFactory::Release() {
  const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;  // the ABI edge: factories come from MakeComObject
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  return automation::Guard([&] {
    const ComPtr<IUnknown> object = m_create();
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppvObject);
  });
}

HRESULT ClassFactory::LockServer(BOOL fLock) {
  if (fLock)
    AddRef();
  else
    Release();
  return S_OK;
}

}  // namespace platform
