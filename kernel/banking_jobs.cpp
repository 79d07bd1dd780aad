// The banking signature and authentication (0x4400, 0x4410): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::BankingSignature(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::BankingAuthenticate(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
