// Signing data (0x2006): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemDataJob::SignData(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
