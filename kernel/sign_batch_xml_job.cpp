// Batch signing from a list file (0x2008): the list's digest check, its entries, the batch
// confirmation and the batch runner.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::SignBatchXML(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
