// The worker runner: no worker class is built yet, so each answers "not supported" with a log line.
#include "kernel/job_worker.h"

#include <cstdio>

#include "core/base/result_codes.h"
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

DWORD CqemRunWorker(CqemSEM&, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob&, LONG) {
  char line[96];
  std::snprintf(line, sizeof line, "%s kind %d: no worker", CqemWorkerClassName(workerClass), kind);
  CqemKernelLog().WriteLine(line);
  return QEM_E_NOT_SUPPORTED;
}
