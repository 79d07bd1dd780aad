// The worker runner: a class not built yet answers "not supported" with a log line.
#include "kernel/job_worker.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "kernel/kernel_dialogs.h"
#include "kernel/kernel_statics.h"

const char* CqemWorkerClassName(CqemWorkerClass workerClass) noexcept {
  switch (workerClass) {
    case CqemWorkerClass::DataJob:
      return "CqemDataJob";
    case CqemWorkerClass::FileJob:
      return "CqemFileJob";
    case CqemWorkerClass::VerifyJob:
      return "CqemVerifyJob";
    case CqemWorkerClass::ServiceJob:
      return "CqemServiceJob";
    case CqemWorkerClass::PinJob:
      return "CqemPinJob";
    case CqemWorkerClass::CardJobWorker:
      return "CqemCardJobWorker";
  }
  return "?";
}

DWORD CqemRunWorker(CqemSEM& sem, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job,
                    LONG flags) {
  // The PIN and certificate jobs need the dialogs, which the kernel library installs.
  if (workerClass == CqemWorkerClass::PinJob && CqemGetKernelDialogs().runPinJob)
    return CqemGetKernelDialogs().runPinJob(sem, kind, job, flags);
  char line[96];
  std::snprintf(line, sizeof line, "%s kind %d: no worker", CqemWorkerClassName(workerClass), kind);
  CqemKernelLog().WriteLine(line);
  return QEM_E_NOT_SUPPORTED;
}
