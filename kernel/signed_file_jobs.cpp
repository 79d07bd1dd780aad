// Joining and splitting signed files (0x2201, 0x2202): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::AttachData(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::DoDetachData(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
