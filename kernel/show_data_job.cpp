// Showing a file or data in the viewer (0x4900): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemDataJob::ShowData(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
