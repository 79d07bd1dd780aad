// The forwarding of IqemSEMx calls to the kernel's exports, and their dispatch side.
#include "desktop/kernel_host/semx_object.h"

#include <atomic>

#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"

namespace {

using platform::DispArgs;
using platform::DispatchError;

constexpr DWORD kCurrentProcess = 0xFFFFFFFFu;               // the pseudo handle's bits

using SetJobExport = DWORD (*)(VARIANT, LONG, LONG*, LONG*);
using SetDataExport = DWORD (*)(LONG, VARIANT, VARIANT, LONG, LONG*);
using DoJobExport = DWORD (*)(LONG, VARIANT, LONG, LONG*);
using GetDataExport = DWORD (*)(LONG, VARIANT, LONG, VARIANT*, LONG*);
using CloseJobExport = DWORD (*)(LONG, LONG, LONG*);

// The kernel's five exports, resolved once when the host hands the kernel over.
struct KernelExports {
  std::atomic<FARPROC> setJob{nullptr};
  std::atomic<FARPROC> setData{nullptr};
  std::atomic<FARPROC> doJob{nullptr};
  std::atomic<FARPROC> getData{nullptr};
  std::atomic<FARPROC> closeJob{nullptr};
};
// Shared by all objects in the process. constinit sets the slots to null at compile time, so a
// call that arrives before CqemSetHostKernel finds a null slot, not an indeterminate one.
constinit KernelExports g_exports;

FARPROC Resolve(HMODULE kernel, const char* name) noexcept {
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

// Steps 1 to 5 of every call: take the export resolved at load, call it, keep a negative
// return. The exports let no exception out (each has its own guard), so this COM method needs
// no second one.
template <class Export, class... Args>
HRESULT Forward(const std::atomic<FARPROC>& slot, LONG* plResult, Args... args) noexcept {
  if (!plResult) return E_POINTER;
  // Read once into a local, so the null test and the call use the same pointer even if a slot is
  // stored meanwhile. FARPROC carries no signature: the Export type named by the caller must match
  // the slot.
  const auto call = reinterpret_cast<Export>(slot.load());
  if (!call) {
    *plResult = QEM_E_EXCEPTION;
    // The HRESULT tells only that the call was handled; the failure itself is in *plResult, so
    // callers must check both.
    return S_OK;
  }
  const LONG rv = static_cast<LONG>(call(args...));
  // The sign bit marks failure: 0xE100FFFF turns negative as a LONG and replaces the result, while
  // 0x21000001 stays positive and leaves what the export wrote.
  if (rv < 0) *plResult = rv;
  return S_OK;
}

// The type must match exactly, so a by-reference VT_UI4 is refused too. The throw comes while the
// arguments are being gathered, before the kernel is called. The pointer returned is the caller's
// own variable.
LONG* LongOut(DispArgs& args, UINT index) {
  VARIANT& raw = args.Raw(index);
  if (raw.vt != (VT_BYREF | VT_I4) || !raw.plVal) throw DispatchError(DISP_E_TYPEMISMATCH, "long*");
  return raw.plVal;
}

VARIANT* VariantOut(DispArgs& args, UINT index) {
  VARIANT& raw = args.Raw(index);
  if (raw.vt != (VT_BYREF | VT_VARIANT) || !raw.pvarVal)
    throw DispatchError(DISP_E_TYPEMISMATCH, "VARIANT*");
  return raw.pvarVal;
}

// An [in] VARIANT as the slot receives it: by value, a by-reference one read through.
VARIANT In(DispArgs& args, UINT index) {
  VARIANT& raw = args.Raw(index);
  // A plain structure copy: strings and interfaces inside still belong to the caller's argument
  // and must not be cleared here. One level is read through; other by-reference types pass
  // unchanged.
  if (raw.vt == (VT_BYREF | VT_VARIANT) && raw.pvarVal) return *raw.pvarVal;
  return raw;
}

}  // namespace

// Serve calls this before it registers the class object. The five stores are separate, so objects
// should not be in use while they change.
void CqemSetHostKernel(HMODULE kernel) noexcept {
  g_exports.setJob = Resolve(kernel, "sem_SetJob");
  g_exports.setData = Resolve(kernel, "sem_SetData");
  g_exports.doJob = Resolve(kernel, "sem_DoJob");
  g_exports.getData = Resolve(kernel, "sem_GetData");
  g_exports.closeJob = Resolve(kernel, "sem_CloseJob");
}

// Late-bound calls end in the same methods as direct ones. Argument indexes follow the declared
// parameter order, and results return through the by-reference arguments, not the unnamed
// VARIANT*.
CqemSEMxObject::CqemSEMxObject() : DispatchObject("Quillbox.SEMxO") {
  using namespace platform::jobs;
  AddMethod("SetJob", kSemxSetJob, [this](DispArgs& a, VARIANT*) {
    return SetJob(In(a, 0), a.Long(1), LongOut(a, 2), LongOut(a, 3));
  }, 4, 4);
  AddMethod("SetData", kSemxSetData, [this](DispArgs& a, VARIANT*) {
    return SetData(a.Long(0), In(a, 1), In(a, 2), a.Long(3), LongOut(a, 4));
  }, 5, 5);
  AddMethod("DoJob", kSemxDoJob, [this](DispArgs& a, VARIANT*) {
    return DoJob(a.Long(0), In(a, 1), a.Long(2), LongOut(a, 3));
  }, 4, 4);
  AddMethod("GetData", kSemxGetData, [this](DispArgs& a, VARIANT*) {
    return GetData(a.Long(0), In(a, 1), a.Long(2), VariantOut(a, 3), LongOut(a, 4));
  }, 5, 5);
  AddMethod("CloseJob", kSemxCloseJob, [this](DispArgs& a, VARIANT*) {
    return CloseJob(a.Long(0), a.Long(1), LongOut(a, 2));
  }, 3, 3);
}

HRESULT CqemSEMxObject::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject && riid == IID_IqemSEMx) {
    *ppvObject = static_cast<IqemSEMx*>(this);
    AddRef();
    return S_OK;
  }
  return DispatchObject::QueryInterface(riid, ppvObject);
}

HRESULT CqemSEMxObject::SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) {
  // Forward checks plResult alone, so plJob is tested here.
  if (!plJob) return E_POINTER;
  return Forward<SetJobExport>(g_exports.setJob, plResult,
                               vJob, lFlags, plJob, plResult);
}

HRESULT CqemSEMxObject::SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags,
                                LONG* plResult) {
  return Forward<SetDataExport>(g_exports.setData, plResult,
                                lJob, vKey, vValue, lFlags, plResult);
}

HRESULT CqemSEMxObject::DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) {
  return Forward<DoJobExport>(g_exports.doJob, plResult,
                              lJob, vParams, lFlags, plResult);
}

HRESULT CqemSEMxObject::GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue,
                                LONG* plResult) {
  if (!pvValue || !plResult) return E_POINTER;
  // Key 0x0001FFFF matches, as does -1; 0xC0000001 has low bits 0x0001 and goes to the kernel.
  if (vKey.vt == VT_I4 && (static_cast<DWORD>(vKey.lVal) & 0xFFFFu) == 0xFFFFu) {
    // Releases what the caller's variant holds before it is overwritten; if its type cannot be
    // cleared, it is reset without freeing.
    if (VariantClear(pvValue) != S_OK) VariantInit(pvValue);
    pvValue->vt = VT_UI4;
    pvValue->ulVal = kCurrentProcess;
    *plResult = QEM_S_OK;
    return S_OK;
  }
  return Forward<GetDataExport>(g_exports.getData, plResult,
                                lJob, vKey, lFlags, pvValue, plResult);
}

HRESULT CqemSEMxObject::CloseJob(LONG lJob, LONG lFlags, LONG* plResult) {
  return Forward<CloseJobExport>(g_exports.closeJob, plResult,
                                 lJob, lFlags, plResult);
}
