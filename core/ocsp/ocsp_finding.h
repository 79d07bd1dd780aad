// The OCSP paragraph of a certificate's report, from what the OCSP check stored in it.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "platform/os/types.h"

// Appended to out: only after an OCSP check (m_dwOcspFlags bit 0x1) whose status is good or
// revoked; the time of the answer, a note when it was fetched before signingTime, a note when it
// could not be checked completely, and the status sentence. 0x21000001, or 0 when nothing was
// written.
DWORD CqemAppendOcspFinding(const CqemCertificate& certificate, CqemString& out,
                            const CqemTime& signingTime) noexcept;
