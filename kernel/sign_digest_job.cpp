// Signing a digest with a card key (0x2001, 0x200F, 0x2501): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemDataJob::SignDigest(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemDataJob::SigGSignature(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
