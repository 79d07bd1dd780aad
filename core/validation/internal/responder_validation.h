// The validation of an OCSP responder's certificate at the time it answered.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;
class CqemCollection;
class CqemTime;

namespace qem::ocsp {

// The responder's status word at time (empty: now) from the chain check (CqemCertificate::
// Verify, level 0), with candidates and anchors for its issuers, the revocation-list cache and
// the role path (the responder role already in its low byte). Positive without bit 0x8000000
// when the responder is valid.
DWORD ValidateResponder(CqemCertificate& responder, CqemTime& time, CqemCertList* candidates,
                        CqemCertList* anchors, CqemCollection* crlCache,
                        ULONGLONG rolePath) noexcept;

}  // namespace qem::ocsp
