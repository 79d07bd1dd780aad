// Typed proxies: each IqemJob and IqemSEMx slot as one Invoke with its DISPID.
#include "platform/suite/jobserver/job_proxies.h"

#include <new>

#include "platform/automation/owned_variant.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/semx_interface.h"

namespace platform::jobs {
namespace {

// Lets a caller use a job or kernel host object through its typed interface while every call
// travels as one IDispatch Invoke. Each slot packs its arguments into VARIANTs, in the order of
// its parameters, and passes them to CallMember with the member's DISPID; results come back
// through by-reference VARIANTs that point at the caller's own variables. RegisterJobInterfaces
// ties both proxy classes to their interface ids through Make, and has to run before such proxies
// can be created by id.
VARIANT LongOut(LONG* target) noexcept {
  VARIANT v;
  v.vt = VT_BYREF | VT_I4;
  v.plVal = target;
  return v;
}

// Lends the caller's VARIANT to the call without copying it. JobObject::GetData clears the target
// before filling it, so the caller must pass an initialised one.
VARIANT VariantOut(VARIANT* target) noexcept {
  VARIANT v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// JobObject's dispatch handlers are the other end of these calls: they read the arguments by
// position and reject an out argument of the wrong type or with a null pointer, so order and types
// here must match theirs.
class JobProxy final : public TypedProxy<IqemJob> {
 public:
  using TypedProxy::TypedProxy;

  HRESULT SetJob(VARIANT vJobId, LONG lFlags, LONG* plResult) override {
    // The last argument is null because the member has no return value for Invoke to deliver; the
    // job's status arrives in *plResult, apart from the returned HRESULT.
    return CallMember(kJobSetJob, DISPATCH_METHOD, {vJobId, platform::NumberVariant(lFlags), LongOut(plResult)},
                      nullptr);
  }
  HRESULT SetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) override {
    // The two VARIANTs are passed on as plain struct copies: the proxy neither duplicates nor
    // frees what they point to, which stays with the caller.
    return CallMember(kJobSetData, DISPATCH_METHOD,
                      {vDataId, vValue, platform::NumberVariant(lFlags), LongOut(plResult)}, nullptr);
  }
  HRESULT DoJob(VARIANT vParameter, LONG lFlags, LONG* plResult) override {
    return CallMember(kJobDoJob, DISPATCH_METHOD, {vParameter, platform::NumberVariant(lFlags), LongOut(plResult)},
                      nullptr);
  }
  HRESULT GetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) override {
    return CallMember(kJobGetData, DISPATCH_METHOD,
                      {vDataId, platform::NumberVariant(lFlags), VariantOut(pvValue), LongOut(plResult)}, nullptr);
  }
  HRESULT CloseJob(LONG lReserved, LONG* plResult) override {
    return CallMember(kJobCloseJob, DISPATCH_METHOD, {platform::NumberVariant(lReserved), LongOut(plResult)},
                      nullptr);
  }
  HRESULT ClearData(VARIANT vReserved, LONG lFlags, LONG* plResult) override {
    return CallMember(kJobClearData, DISPATCH_METHOD,
                      {vReserved, platform::NumberVariant(lFlags), LongOut(plResult)}, nullptr);
  }
};

class SemxProxy final : public TypedProxy<IqemSEMx> {
 public:
  using TypedProxy::TypedProxy;

  HRESULT SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) override {
    // Two LONG pointers stand side by side, plJob before plResult. Swapping them would still
    // compile and would mix up job number and status.
    return CallMember(kSemxSetJob, DISPATCH_METHOD,
                      {vJob, platform::NumberVariant(lFlags), LongOut(plJob), LongOut(plResult)}, nullptr);
  }
  HRESULT SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) override {
    return CallMember(kSemxSetData, DISPATCH_METHOD,
                      {platform::NumberVariant(lJob), vKey, vValue, platform::NumberVariant(lFlags), LongOut(plResult)}, nullptr);
  }
  HRESULT DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) override {
    return CallMember(kSemxDoJob, DISPATCH_METHOD,
                      {platform::NumberVariant(lJob), vParams, platform::NumberVariant(lFlags), LongOut(plResult)}, nullptr);
  }
  HRESULT GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue,
                  LONG* plResult) override {
    return CallMember(kSemxGetData, DISPATCH_METHOD,
                      {platform::NumberVariant(lJob), vKey, platform::NumberVariant(lFlags), VariantOut(pvValue), LongOut(plResult)},
                      nullptr);
  }
  HRESULT CloseJob(LONG lJob, LONG lFlags, LONG* plResult) override {
    return CallMember(kSemxCloseJob, DISPATCH_METHOD, {platform::NumberVariant(lJob), platform::NumberVariant(lFlags), LongOut(plResult)},
                      nullptr);
  }
};

// Both instances share one signature, so either can be registered as the creation function for its
// interface.
template <class Proxy, class I>
HRESULT Make(IDispatch* remote, void** ppvTyped) {
  auto* proxy = new (std::nothrow) Proxy(remote);  // the ABI edge: TypedProxy deletes itself
  // On failure *ppvTyped is left as it was.
  if (!proxy) return E_OUTOFMEMORY;
  *ppvTyped = static_cast<I*>(proxy);
  return S_OK;
}

}  // namespace

HRESULT RegisterJobInterfaces() noexcept {
  // The static runs the registration once, even when threads arrive together, and keeps its
  // outcome: a failure is returned to later callers too, without another try. If the first
  // interface fails, the second is not attempted.
  static const HRESULT registered = [] {
    const HRESULT job = RegisterProxyInterface(IID_IqemJob, &Make<JobProxy, IqemJob>);
    if (FAILED(job)) return job;
    return RegisterProxyInterface(IID_IqemSEMx, &Make<SemxProxy, IqemSEMx>);
  }();
  return registered;
}

}  // namespace platform::jobs
