// The OCSP responder's certificate validation at the time it answered.
#include "core/validation/internal/responder_validation.h"

#include "core/cert/certificate.h"

namespace qem::ocsp {

DWORD ValidateResponder(CqemCertificate& responder, CqemTime& time, CqemCertList* candidates,
                        CqemCertList* anchors, CqemCollection* crlCache,
                        ULONGLONG rolePath) noexcept {
  return responder.Verify(&time, candidates, anchors, 0, crlCache, rolePath);
}

}  // namespace qem::ocsp
