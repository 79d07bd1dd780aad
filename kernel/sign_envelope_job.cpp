// Signing a file and enveloping the result (0x2302): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::SignAndEnvelope(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
