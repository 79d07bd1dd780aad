// The file signing job (0x2000): not built yet.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::SignFile(CqemWrapIqemJob&) { return QEM_E_NOT_SUPPORTED; }

DWORD CqemFileJob::SignFileXML(CqemWrapIqemJob&, DWORD) { return QEM_E_NOT_SUPPORTED; }
