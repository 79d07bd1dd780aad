// The seven exports: one frame each (guard, log lines, answer) around the entrance and the bodies.
#include "kernel/frame/kernel_exports.h"

#include "core/base/guard.h"
#include "core/base/log_scope.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/frame/kernel_bodies.h"
#include "kernel/frame/kernel_entrance.h"
#include "kernel/frame/kernel_startup.h"

namespace {

// Begin and end log lines, the guard, and the answer the entrance chose. An exception is
// stored like any status.
template <class Body>
DWORD RunExport(const char* name, LONG* plResult, Body&& body) noexcept {
  CqemExportAnswer answer = CqemExportAnswer::Stored;
  const DWORD status = qem::Guard(name, [&]() -> DWORD {
    CqemLogScope scope(CqemKernelLog(), name);
    const CqemExportOutcome outcome = body();
    answer = outcome.answer;
    return scope.Return(outcome.status);
  });
  if (answer != CqemExportAnswer::Returned && plResult) *plResult = static_cast<LONG>(status);
  return answer == CqemExportAnswer::Stored ? 0 : status;
}

}  // namespace

extern "C" {

QEM_KERNEL_API DWORD sem_Initialize(LONG lStart, LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    CqemKernelStartup startup(lStart);
    return CqemExportOutcome{startup.Run(CqemKernel())};
  });
}

QEM_KERNEL_API DWORD sem_SetJob(VARIANT vJobType, LONG lFlags, LONG* phJob, LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    return CqemExportOutcome{CqemKernelSetJob(CqemKernel(), vJobType, lFlags, phJob)};
  });
}

QEM_KERNEL_API DWORD sem_SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags,
                                 LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    return CqemEntranceSetData(CqemKernel(), hJob, vDataId, vValue, lFlags);
  });
}

QEM_KERNEL_API DWORD sem_DoJob(LONG hJob, VARIANT vJob, LONG lFlags, LONG* plResult) {
  return RunExport(__func__, plResult,
                   [&] { return CqemEntranceDoJob(CqemKernel(), hJob, vJob, lFlags); });
}

QEM_KERNEL_API DWORD sem_GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue,
                                 LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    return CqemEntranceGetData(CqemKernel(), hJob, vDataId, lFlags, pvValue);
  });
}

QEM_KERNEL_API DWORD sem_CloseJob(LONG hJob, LONG, LONG* plResult) {
  return RunExport(__func__, plResult,
                   [&] { return CqemExportOutcome{CqemKernelCloseJob(CqemKernel(), hJob)}; });
}

QEM_KERNEL_API DWORD sem_Uninitialize(LONG, LONG) {
  RunExport(__func__, nullptr, [&] {
    CqemKernelShutdown(CqemKernel());
    return CqemExportOutcome{0};
  });
  return 0;
}

}  // extern "C"
