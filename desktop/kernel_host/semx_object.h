// CqemSEMxObject: the kernel host's COM object, each IqemSEMx call forwarded to the kernel.
//
// Objects keep no state: all of them forward to the one kernel library of the process, whose
// export of the same name is looked up anew on every call. A missing export, or a fault
// during the call, stores 0xE100FFFF; an export that returns a negative value has that value
// stored (the kernel refuses some data ids that way without writing *plResult); otherwise the
// kernel's result stands. Every method answers S_OK, E_POINTER only for a null plResult (and
// plJob, pvValue).
#pragma once

#include "platform/automation/dispatch_object.h"
#include "platform/suite/jobserver/semx_interface.h"

// The kernel library the objects forward to (loaded once, never freed); null before it is set.
void CqemSetHostKernel(HMODULE kernel) noexcept;

class CqemSEMxObject final : public platform::DispatchObject, public IqemSEMx {
 public:
  CqemSEMxObject();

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

  HRESULT SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) override;
  HRESULT SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) override;
  HRESULT DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) override;
  // A VT_I4 key whose low 16 bits are all set is the process query, answered here: VT_UI4
  // 0xFFFFFFFF (the current-process pseudo handle) and 0x21000001, without the kernel.
  HRESULT GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue,
                  LONG* plResult) override;
  HRESULT CloseJob(LONG lJob, LONG lFlags, LONG* plResult) override;

 private:
  ~CqemSEMxObject() override = default;
};
