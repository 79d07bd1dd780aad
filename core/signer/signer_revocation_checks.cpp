// The check of the OCSP responses a CMS signer carries.
#include "core/signer/signer_checks.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signer_info.h"
#include "core/validation/ocsp_response_check.h"

namespace qem::signer {

// Runs qem::validation::CheckOcspResponse over the OCSP responses among the signer's revocation
// values, with the signer certificate and its first issuer as the pair judged. An empty
// certificate, a missing issuer or unreadable revocation values end with 0 before a response is
// looked at. The check's own answer is dropped; the return value tells only whether the walk could
// be made.
DWORD CheckOcspResponses(CqemSignerInfo& signer, CqemCertList* candidates, CqemCertList* anchors,
                         CqemCertList* /*responders*/) noexcept {
  try {
    CqemCertificate& certificate = signer.m_signerCertificate;
    if (certificate.m_der.IsEmpty()) return 0;
    if (certificate.m_issuers.GetCount() == 0) (void)certificate.FindIssuers(candidates);
    CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
    if (!issuer) return 0;
    CqemRevocationValues values;
    if (signer.GetRevocationValues(values) != QEM_S_OK) return 0;
    DWORD result = QEM_S_OK;
    for (DWORD i = 0; i < values.m_ocspValues.GetCount(); ++i) {
      CqemOcspResponse* response = values.m_ocspValues.GetAt(i);
      if (!response) {
        // A null entry spoils the result, yet the responses after it are still checked.
        result = QEM_E_EXCEPTION;
        continue;
      }
      CqemString report;  // the findings are kept in the certificate, the text is not
      qem::validation::CheckOcspResponse(*response, report, &certificate, issuer, candidates,
                                         anchors, nullptr, 0);
    }
    return result;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

}  // namespace qem::signer
