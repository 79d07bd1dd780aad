// Signing a file as an XML signature: the XML-signature component builds the document, the kernel
// signs its SignedInfo on the card.
#include "kernel/workflow_job.h"

#include "core/base/result_codes.h"

DWORD CqemFileJob::SignFileXML(CqemWrapIqemJob&, DWORD) { return QEM_E_NOT_SUPPORTED; }
