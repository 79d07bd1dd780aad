// The worker classes the job table binds job ids to, and the one place that builds them.
//
// Each worker is built with its kind, given the call's flags, run on the job's wrapper and
// destroyed. The workers come with their own components (signing and verification jobs, the
// manager's PIN, certificate, time-stamp and OCSP jobs, the card jobs); until a class is built,
// its jobs answer 0xE100FFF0.
#pragma once

#include <functional>

#include "platform/os/types.h"

class CqemSEM;
class CqemWrapIqemJob;

enum class CqemWorkerClass { DataJob, FileJob, VerifyJob, ServiceJob, PinJob, CardJobWorker };

// The class's name as the suite writes it (CqemDataJob ...).
const char* CqemWorkerClassName(CqemWorkerClass workerClass) noexcept;

// How the kernel object runs a worker; the kernel's own is CqemRunWorker.
using CqemWorkerRunner = std::function<DWORD(CqemSEM& sem, CqemWorkerClass workerClass, int kind,
                                             CqemWrapIqemJob& job, LONG flags)>;

// The worker of the class and kind on the job; exceptions pass to the caller's guard. The
// frame's (kernel/frame/job_worker.cpp).
DWORD CqemRunWorker(CqemSEM& sem, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job,
                    LONG flags);

// The runner of a kernel object built without one of its own: the one the frame hands in when
// it is loaded (CqemRunWorker); without the frame every worker answers 0xE100FFF0 with a log
// line.
using CqemWorkerFunction = DWORD (*)(CqemSEM& sem, CqemWorkerClass workerClass, int kind,
                                     CqemWrapIqemJob& job, LONG flags);
void CqemSetFrameWorker(CqemWorkerFunction run) noexcept;
DWORD CqemRunFrameWorker(CqemSEM& sem, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job,
                         LONG flags);
