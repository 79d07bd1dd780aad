// The host job interface's slots: the kernel bodies with the static kernel object.
#include "kernel/frame/host_job_module.h"

#include "kernel/base/kernel_statics.h"
#include "kernel/frame/kernel_bodies.h"
#include "kernel/host/internal/host_slots.h"

namespace {

using qem::kernel::StoreResult;

DWORD HostSetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) {
  StoreResult(plResult, CqemKernelSetJob(CqemKernel(), vJob, lFlags, plJob));
  return 0;
}

DWORD HostDoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) {
  StoreResult(plResult, CqemKernelDoJob(CqemKernel(), lJob, vParams, lFlags));
  return 0;
}

DWORD HostCloseJob(LONG lJob, LONG, LONG* plResult) {
  StoreResult(plResult, CqemKernelCloseJob(CqemKernel(), lJob));
  return 0;
}

DWORD HostSetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) {
  StoreResult(plResult, CqemKernelSetData(CqemKernel(), lJob, vKey, vValue, lFlags));
  return 0;
}

DWORD HostGetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  StoreResult(plResult, CqemKernelGetData(CqemKernel(), lJob, vKey, lFlags, pvValue));
  return 0;
}

}  // namespace

CqemHostJobModule::CqemHostJobModule() noexcept {
  initialize = qem::kernel::HostInitializeNotSupported;
  finalize = qem::kernel::HostFinalizeNotSupported;
  SetJob = HostSetJob;
  DoJob = HostDoJob;
  CloseJob = HostCloseJob;
  SetData = HostSetData;
  GetData = HostGetData;
  m_bLoaded = 1;
}
