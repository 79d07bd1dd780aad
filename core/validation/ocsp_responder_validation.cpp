// The OCSP responder's certificate validation at the time it answered.
#include "core/validation/internal/responder_validation.h"

#include "core/cert/certificate.h"
#include "core/validation/chain_validation.h"

namespace qem::ocsp {

DWORD ValidateResponder(CqemCertificate& responder, CqemTime& time, CqemCertList* candidates,
                        CqemCertList* anchors, CqemCollection* crlCache,
                        ULONGLONG rolePath) noexcept {
  return qem::validation::VerifyCertificate(responder, &time, candidates, anchors, 0, crlCache,
                                            rolePath);
}

}  // namespace qem::ocsp
