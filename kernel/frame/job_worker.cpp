// The worker runner: the classes built so far run; the others answer "not supported" with a
// log line. The frame hands it to the base when it is loaded (frame_parts.cpp).
#include "kernel/base/job_worker.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/jobs/validation_job.h"
#include "kernel/jobs/verify_job.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/pin/card_job_worker.h"

DWORD CqemRunWorker(CqemSEM& sem, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job,
                    LONG flags) {
  if (workerClass == CqemWorkerClass::CardJobWorker) return CqemCardJobWorker(kind, flags).Run(&job);
  // The PIN and certificate jobs need the dialogs, which the kernel library installs.
  if (workerClass == CqemWorkerClass::PinJob && CqemGetUiHooks().runPinJob)
    return CqemGetUiHooks().runPinJob(sem, kind, job, flags);
  if (workerClass == CqemWorkerClass::DataJob) {
    CqemDataJob workflow(static_cast<DWORD>(kind), sem);
    workflow.m_dwDoJobFlags = static_cast<DWORD>(flags);
    return workflow.Run(&job);
  }
  if (workerClass == CqemWorkerClass::FileJob) {
    CqemFileJob workflow(static_cast<DWORD>(kind), sem);
    workflow.m_dwDoJobFlags = static_cast<DWORD>(flags);
    return workflow.Run(&job);
  }
  if (workerClass == CqemWorkerClass::VerifyJob) {
    CqemVerifyJob workflow(static_cast<DWORD>(kind), sem);
    workflow.m_dwDoJobFlags = static_cast<DWORD>(flags);
    return workflow.Run(&job);
  }
  if (workerClass == CqemWorkerClass::ServiceJob) {
    CqemValidationJob validation(static_cast<DWORD>(kind), sem);
    validation.m_dwDoJobFlags = static_cast<DWORD>(flags);
    return validation.Run(&job);
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s kind %d: no worker", CqemWorkerClassName(workerClass), kind);
  CqemKernelLog().WriteLine(line);
  return QEM_E_NOT_SUPPORTED;
}
