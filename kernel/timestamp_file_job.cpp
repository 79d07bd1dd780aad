// The time stamp of a file (0x2011): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::TimestampFile(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
