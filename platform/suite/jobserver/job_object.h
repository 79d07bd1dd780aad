// JobObject: the job server's job object, a property store that hands its job to the kernel.
#pragma once

#include <map>
#include <mutex>

#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/semx_interface.h"

namespace platform {

class JobObject final : public DispatchObject, public IqemJob {
 public:
  JobObject();

  // One IUnknown and IDispatch for both bases; QueryInterface also answers IqemJob.
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    return DispatchObject::GetTypeInfoCount(pctinfo);
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return DispatchObject::GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override {
    return DispatchObject::GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return DispatchObject::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult,
                                  pExcepInfo, puArgErr);
  }

  HRESULT SetJob(VARIANT vJobId, LONG lFlags, LONG* plResult) override;
  HRESULT SetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) override;
  HRESULT DoJob(VARIANT vParameter, LONG lFlags, LONG* plResult) override;
  HRESULT GetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) override;
  HRESULT CloseJob(LONG lReserved, LONG* plResult) override;
  HRESULT ClearData(VARIANT vReserved, LONG lFlags, LONG* plResult) override;

 private:
  ~JobObject() override;
  // The caller check of DoJob: false when the caller's module does not answer the challenge.
  bool CallerCheckPasses();
  // SetData of kJobItemBatchProperty: every pair of the array stored, or none.
  DWORD StoreBatch(const VARIANT& batch);
  // GetData of kJobItemCopyProperty: every property as id, value pairs into *out.
  DWORD CopyAll(VARIANT& out);
  // Clears the properties; keepJob keeps the job id and the caller's challenge items. Call
  // with m_lock held.
  void DropProperties(bool keepJob) noexcept;

  // The kernel reads the properties while DoJob runs on the same thread, so the lock is held
  // for single property accesses only, never across the hand-over.
  std::mutex m_lock;
  std::map<DWORD, VARIANT> m_properties;
  bool m_bOpen = false;
  // The kernel host's object, kept between DoJob calls (only DoJob, on this object's thread).
  ComPtr<IqemSEMx> m_host;
};

}  // namespace platform
