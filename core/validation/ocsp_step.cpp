// The OCSP step of a chain link.
#include "core/validation/ocsp_step.h"

#include "core/revocation/status_code.h"

namespace qem::validation {

// The OCSP response class (decoding and its check) is not part of the library yet: until it
// is, no answer is final and the revocation list decides every link.
DWORD CheckOcspAnswer(const CqemString& /*base64*/, CqemCertificate& /*certificate*/, CqemCertificate& /*issuer*/,
                      const CqemTime* /*time*/, CqemCertList* /*candidates*/, CqemCertList* /*anchors*/,
                      CqemCrlCache* /*cache*/, ULONGLONG /*rolePath*/, DWORD pending) noexcept {
  return pending >= 0xC0000000u ? pending : kQemCertNotEstablished;
}

}  // namespace qem::validation
