// How qem4CRL0 judges an OCSP answer before it takes, caches or saves it.
#include "modules/crl_module/ocsp_answer.h"

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"

namespace {

constexpr LONG kSuccessful = 0;
constexpr LONG kRevoked = 0xA1;

}  // namespace

void CqemJudgeOcspAnswer(const CqemString& der, const CqemCertificate& certificate, const CqemCertificate* issuer,
                         CqemOcspAnswer& out) {
  out = CqemOcspAnswer();
  CqemOcspResponse response;
  if (response.SetImage(der) != QEM_S_OK || response.Parse() != QEM_S_OK) return;
  out.decoded = true;
  // RFC 6960 2.3: an error status carries no response bytes and says nothing about the
  // certificate; a bare BasicOCSPResponse (-1) is an answer.
  if (response.m_lResponseStatusValue != kSuccessful && response.m_lResponseStatusValue != -1) return;
  if (!issuer || response.MatchesCertId(certificate, *issuer) != QEM_S_OK) return;
  out.producedAt = response.GetProducedAt();
  if (out.producedAt.GetKind() != 0) return;
  out.revoked = response.m_lCertStatusTag == kRevoked;
  out.revocationTime = response.m_revocationTime;
  out.usable = true;
}

LONG CqemCheckOcspSigner(const CqemString& der, CqemCertList& pool) {
  CqemOcspResponse response;
  if (response.SetImage(der) != QEM_S_OK || response.Parse() != QEM_S_OK) return 0;
  LONG result = 0;
  for (DWORD i = 0; i < response.m_certs.GetCount(); ++i) {
    const CqemCertificate* carried = response.m_certs.GetAt(i);
    if (!carried || response.IsFromResponder(*carried) != 1) continue;
    if (response.VerifySignature() != QEM_S_OK) {
      result = static_cast<LONG>(QEM_E_EXCEPTION);
      continue;
    }
    CqemCertificate responder(*carried);
    responder.FindIssuers(&pool);
    const CqemCertificate* first = responder.m_issuers.GetAt(0);
    return first && first->m_issuerName.IsEqual(first->m_subjectName) ? static_cast<LONG>(QEM_S_OK) : 0;
  }
  return result;
}
