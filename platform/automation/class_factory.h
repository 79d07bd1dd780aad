// ClassFactory: an IClassFactory that makes its objects with a function (no aggregation).
#pragma once

#include <atomic>
#include <functional>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/export.h"

namespace platform {

class QEM_PLATFORM_API ClassFactory final : public IClassFactory {
 public:
  // create returns the new object (null: out of memory); exceptions it throws become
  // E_OUTOFMEMORY (std::bad_alloc) or E_UNEXPECTED.
  using Create = std::function<ComPtr<IUnknown>()>;

  explicit ClassFactory(Create create);
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // CLASS_E_NOAGGREGATION for an outer object; else the new object's QueryInterface(riid).
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  // A lock keeps the factory alive, as the libraries it comes from stay loaded anyway.
  HRESULT LockServer(BOOL fLock) override;

 private:
  ~ClassFactory();

  std::atomic<ULONG> m_refs{1};
  Create m_create;
};

}  // namespace platform
