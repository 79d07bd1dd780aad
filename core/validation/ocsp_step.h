// The OCSP step of a chain link: a Base64 OCSP answer from the revocation module, decided.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;
class CqemCollection;
class CqemString;
class CqemTime;

namespace qem::validation {

// Decodes and checks the answer for certificate and issuer and decides it
// (CqemDecideOcspAnswerAt): 0xE1002004 revoked, 0x21002FFF good (the revocation list is not
// needed), anything else leaves the revocation list to decide. An answer that does not decode
// or check is never final.
DWORD CheckOcspAnswer(const CqemString& base64, CqemCertificate& certificate,
                      CqemCertificate& issuer, const CqemTime* time, CqemCertList* candidates,
                      CqemCertList* anchors, CqemCollection* cache, ULONGLONG rolePath,
                      DWORD pending) noexcept;

}  // namespace qem::validation
