// A file's digest and kind (0x1100, 0x1200): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::DigestFile(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::IdentifyFile(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
