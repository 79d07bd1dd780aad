// The banking context on SECCOS cards (0x4500, 0x4600, 0x4700): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::SeccosOpen(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::SeccosClose(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::SeccosState(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }
