// The digest of data (0x1101): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemDataJob::DigestData(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
