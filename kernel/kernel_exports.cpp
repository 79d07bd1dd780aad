// The seven exports: argument refusals of the entrance, the guard, the log lines, the kernel bodies.
#include "kernel/kernel_exports.h"

#include <cstdio>

#include "core/base/guard.h"
#include "core/base/log_scope.h"
#include "kernel/internal/variant_values.h"
#include "kernel/kernel.h"
#include "kernel/kernel_bodies.h"
#include "kernel/kernel_ids.h"
#include "kernel/kernel_startup.h"
#include "kernel/kernel_statics.h"
#include "platform/automation/com_ptr.h"
#include "platform/os/thread.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

// How an export answers: its status stored through plResult (the function gives 0), or
// returned with plResult untouched, or both.
enum class Answer { Stored, Returned, StoredAndReturned };

struct Outcome {
  DWORD status;
  Answer answer = Answer::Stored;
};

// The one frame of every export: begin and end log lines, the guard, the answer.
template <class Body>
DWORD RunExport(const char* name, LONG* plResult, Body&& body) noexcept {
  Answer answer = Answer::Stored;
  const DWORD status = qem::Guard(name, [&]() -> DWORD {
    CqemLogScope scope(CqemKernelLog(), name);
    const Outcome outcome = body();
    answer = outcome.answer;
    return scope.Return(outcome.status);
  });
  if (answer != Answer::Returned && plResult) *plResult = static_cast<LONG>(status);
  return answer == Answer::Stored ? 0 : status;
}

bool IsDataIdType(const VARIANT& v) noexcept { return v.vt == VT_I2 || v.vt == VT_I4; }

// The jobs that wait while the XML signature job runs: the signing and card jobs.
bool WaitsForXmlSigning(DWORD id) noexcept {
  constexpr DWORD kJobs[] = {0x2000, 0x2001, 0x2006, 0x2008, 0x200F, 0x2011, 0x2012, 0x2302, 0x2401, 0x2501,
                             0x4105, 0x4206, 0x4207, 0x4208, 0x4209, 0x01000201, 0x01000202, 0x01000203};
  for (DWORD job : kJobs)
    if (id == job) return true;
  return false;
}

Outcome DoJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags) {
  if (vJob.vt != VT_DISPATCH || !vJob.pdispVal) return {QEM_E_FAILURE, Answer::StoredAndReturned};
  platform::ComPtr<IqemJob> object;
  if (FAILED(vJob.pdispVal->QueryInterface(IID_IqemJob, object.PutVoid())) || !object) {
    sem.SetStopping();
    return {QEM_E_FAILURE, Answer::Returned};
  }
  LONG number = 0;
  DWORD id = 0;
  {
    CqemWrapIqemJob wrapper(object.Get());
    if (wrapper.GetNumber(QEMJOB_NP_JOB_ID, number) == QEM_S_OK) {
      id = static_cast<DWORD>(number);
    } else if (const auto job = sem.FindJob(hJob)) {
      id = job->m_dwJobId;
    }
  }
  object = nullptr;
  char line[64];
  std::snprintf(line, sizeof line, "Requested Job: 0x%X [thread %u]", static_cast<unsigned>(id),
                static_cast<unsigned>(GetCurrentThreadId()));
  CqemKernelLog().WriteLine(line);
  if (sem.m_bXmlSigning && WaitsForXmlSigning(id)) return {QEM_E_NOT_INITIALIZED, Answer::Returned};
  return {CqemKernelDoJob(sem, hJob, vJob, lFlags)};
}

}  // namespace

extern "C" {

QEM_KERNEL_API DWORD sem_Initialize(LONG lStart, LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    CqemKernelStartup startup(lStart);
    return Outcome{startup.Run(CqemKernel())};
  });
}

QEM_KERNEL_API DWORD sem_SetJob(VARIANT vJobType, LONG lFlags, LONG* phJob, LONG* plResult) {
  return RunExport(__func__, plResult, [&] { return Outcome{CqemKernelSetJob(CqemKernel(), vJobType, lFlags, phJob)}; });
}

QEM_KERNEL_API DWORD sem_SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    if (!IsDataIdType(vDataId) || (qem::kernel::DataIdOf(vDataId) & kQemSetDataRefusedBit))
      return Outcome{QEM_E_NOT_INITIALIZED, Answer::Returned};
    return Outcome{CqemKernelSetData(CqemKernel(), hJob, vDataId, vValue, lFlags)};
  });
}

QEM_KERNEL_API DWORD sem_DoJob(LONG hJob, VARIANT vJob, LONG lFlags, LONG* plResult) {
  return RunExport(__func__, plResult, [&] { return DoJob(CqemKernel(), hJob, vJob, lFlags); });
}

QEM_KERNEL_API DWORD sem_GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return RunExport(__func__, plResult, [&] {
    if (!IsDataIdType(vDataId) || (qem::kernel::DataIdOf(vDataId) & kQemGetDataRefusedBit))
      return Outcome{QEM_E_NOT_INITIALIZED, Answer::Returned};
    return Outcome{CqemKernelGetData(CqemKernel(), hJob, vDataId, lFlags, pvValue)};
  });
}

QEM_KERNEL_API DWORD sem_CloseJob(LONG hJob, LONG, LONG* plResult) {
  return RunExport(__func__, plResult, [&] { return Outcome{CqemKernelCloseJob(CqemKernel(), hJob)}; });
}

QEM_KERNEL_API DWORD sem_Uninitialize(LONG, LONG) {
  RunExport(__func__, nullptr, [&] {
    CqemKernelShutdown(CqemKernel());
    return Outcome{0};
  });
  return 0;
}

}  // extern "C"
