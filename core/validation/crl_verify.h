// The verification of a revocation list with the chain validation of its issuers (RFC 5280
// 6.3.3 (f)). Here, not in core/revocation, because that validation asks revocation lists in
// turn.
#pragma once

#include "platform/os/types.h"

class CqemCertList;
class CqemCollection;
class CqemCrl;

namespace qem::validation {

// Judges crl: its issuer (found, valid at thisUpdate, allowed to sign lists), the algorithm,
// version 2 when required, no delta indicator, a scope that fits the certificate (caRole +1 CA
// certificate, -1 end entity, 0 unknown), no unreadable or unknown critical extension. Returns
// the result and keeps it in the list; a second call returns it again. A list whose
// verification is under way in the same cache answers 1 (not established: the caller must not
// take it as verified). cache may be null or a CqemCrlCache.
DWORD VerifyCrl(CqemCrl& crl, int requireVersion2, CqemCertList* candidates,
                CqemCertList* anchors, CqemCollection* cache, int caRole,
                ULONGLONG rolePath) noexcept;

}  // namespace qem::validation
