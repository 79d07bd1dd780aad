// Envelopes of files and opening them (0x2301, 0x2401): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::EnvelopeFile(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::DevelopeFile(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
