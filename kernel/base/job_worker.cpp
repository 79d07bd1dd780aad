// The worker classes' names and the runner the frame hands in (job_worker.h).
#include "kernel/base/job_worker.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "kernel/base/kernel_statics.h"

namespace {
// Null until CqemSetFrameWorker stores a runner; CqemRunFrameWorker tests it on every call, so a
// runner installed later takes effect from the next job.
CqemWorkerFunction g_frameWorker = nullptr;
}  // namespace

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
  // Reached only by a value outside the enumerators, such as a cast integer; the result is still a
  // printable string for the log line below.
  return "?";
}

void CqemSetFrameWorker(CqemWorkerFunction run) noexcept { g_frameWorker = run; }

DWORD CqemRunFrameWorker(CqemSEM& sem, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job,
                         LONG flags) {
  if (g_frameWorker) return g_frameWorker(sem, workerClass, kind, job, flags);
  // The longest line fits: 17 characters of class name, 6 for " kind ", up to 11 for the number
  // and 29 of text make 63.
  char line[96];
  std::snprintf(line, sizeof line, "%s kind %d: no worker without the frame",
                CqemWorkerClassName(workerClass), kind);
  CqemKernelLog().WriteLine(line);
  return QEM_E_NOT_SUPPORTED;
}
