// The OCSP step of a chain link: the module's answer decoded, checked and decided.
#include "core/validation/ocsp_step.h"

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/ocsp/ocsp_response.h"
#include "core/revocation/status_code.h"
#include "core/validation/ocsp_decision.h"
#include "core/validation/ocsp_response_check.h"
#include "platform/contract/verify_codes.h"

namespace qem::validation {

DWORD CheckOcspAnswer(const CqemString& base64, CqemCertificate& certificate,
                      CqemCertificate& issuer, const CqemTime* time, CqemCertList* candidates,
                      CqemCertList* anchors, CqemCollection* cache, ULONGLONG rolePath,
                      DWORD pending) noexcept {
  if (pending >= 0xC0000000u) return pending;
  // Whatever goes wrong below, the answer is not final and the revocation list decides.
  const DWORD open = pending == QEM_S_VERIFY_VALID ? QEM_W_VERIFY_NOT_ESTABLISHED : pending;
  try {
    CqemString text(base64);
    CqemString der;
    if (der.Base64Decode(text) != 1 || der.IsEmpty()) return open;
    CqemOcspResponse response;
    if (response.SetImage(der) != QEM_S_OK || response.Parse() != QEM_S_OK) return open;
    CqemString report;
    qem::validation::CheckOcspResponse(response, report, &certificate, &issuer, candidates, anchors,
                                       cache, rolePath);
    const CqemTime producedAt = response.GetProducedAt();
    // A responder's own status counts at the second it answered: only an answer produced then
    // or later vouches for it, never one kept from before.
    const bool responderItself = (rolePath & 0xFF) == 0x40;
    return CqemDecideOcspAnswer(&response, &producedAt, time, response.m_dwStatusWord,
                                response.m_dwResponderFlags, pending, !responderItself);
  } catch (...) {
    return qem::Caught(__func__, open);
  }
}

}  // namespace qem::validation
