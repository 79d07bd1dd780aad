// Job 0x2000 with the PDF signature format, run by the connector itself: a container converted
// to PDF by QBZ2PDF first, the job server's job closed, the expected digest checked, and the
// document signed in place by the connector's PDF driver with the kernel's SignFile.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

struct CqemConnectorState;

// Low 15 bits of a signature format number equal to 16.
bool CqemIsPdfSignatureFormat(DWORD format) noexcept;
// Keeps what the PDF run reads of a 0x2000 item (input file name, file kind, signature format,
// expected digest); every item still goes to the job server.
void CqemKeepSignFileItem(CqemConnectorState& state, DWORD dataId, const VARIANT& value);
// The run: the value stored into the caller's result into stored, the returned value.
DWORD CqemRunPdfSignFile(CqemConnectorState& state, DWORD& stored);
// The base64 text of the SHA-1 DigestInfo of a file's bytes; empty when it cannot be read.
CqemString CqemFileDigestText(const std::string& path);
