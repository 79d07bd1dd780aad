// The second connector qemCnnMSign: bound at KAVR_InitializeAPI from the connector's own folder,
// jobs 0x2901 and 0x2902 forwarded to it, and, while the mode 0x2901 switched on lasts, files
// and digests signed with its token: the connector builds the CMS SignedData and the second
// connector signs the digest of its signed attributes.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

struct CqemConnectorState;

// Loads and initialises it with the text: its KAVR_InitializeAPI's return, 0xE100FFF3 when an
// entry is missing, 0xE100FFFC when it is not there. A negative return leaves it unbound.
LONG CqemBindSecondConnector(CqemConnectorState& state, const char* text);

// Forwards (0xE100FFFF without a binding): each call's result as the second connector left it.
DWORD CqemSecondSetJob(const VARIANT& jobId, LONG flags);
DWORD CqemSecondSetData(const VARIANT& dataId, const VARIANT& value, LONG flags);
DWORD CqemSecondGetData(const VARIANT& dataId, LONG flags, VARIANT* value);

// Job 0x2901's DoJob: the forwarded result; on success the mode is on and the token (reader,
// certificate, container) taken from the second connector.
DWORD CqemSecondOpen(CqemConnectorState& state, LONG flags);
// Job 0x2902's DoJob: forwarded; the mode is off whatever the answer.
void CqemSecondClose(CqemConnectorState& state);

// KAVR_SetData in the mode for jobs 0x2000 and 0x2001 (and 0x2902): the answer.
DWORD CqemSecondModeSetData(CqemConnectorState& state, DWORD jobId, DWORD dataId,
                            const VARIANT& value);
// KAVR_DoJob of 0x2000 or 0x2001 in the mode. stored: the value the out-parameter takes; the
// return is the export's.
DWORD CqemSignThroughSecond(CqemConnectorState& state, DWORD jobId, DWORD& stored);

// The product edition named in the signatures made here: the connector setting
// HKLM\SOFTWARE\Quillbox\Connector "EditionName", "Quillbox" without one.
CqemString CqemEditionName();
