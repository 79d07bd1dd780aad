// How qem4CRL0 judges an OCSP answer before it takes, caches or saves it.
#include "modules/crl_module/ocsp_answer.h"

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/validation/ocsp_decision.h"
#include "core/validation/ocsp_response_check.h"

namespace {

constexpr LONG kSuccessful = 0;
constexpr LONG kRevoked = 0xA1;

}  // namespace

void CqemJudgeOcspAnswer(const CqemString& der, const CqemCertificate& certificate,
                         const CqemCertificate* issuer, CqemCertList& pool,
                         const CqemCertList* anchors, CqemOcspAnswer& out, DWORD maxAgeMinutes) {
  out = CqemOcspAnswer();
  CqemOcspResponse response;
  if (response.SetImage(der) != QEM_S_OK || response.Parse() != QEM_S_OK) return;
  out.decoded = true;
  out.responseStatus = response.m_lResponseStatusValue;
  // RFC 6960 2.3: an error status carries no response bytes and says nothing about the
  // certificate; a bare BasicOCSPResponse (-1) is an answer.
  if (response.m_lResponseStatusValue != kSuccessful && response.m_lResponseStatusValue != -1)
    return;
  if (!issuer || response.MatchesCertId(certificate, *issuer) != QEM_S_OK) return;
  out.producedAt = response.GetProducedAt();
  if (out.producedAt.GetKind() != 0) return;

  // An answer of a responder the issuer did not authorise says nothing about its certificates.
  CqemCertificate issuerCopy(*issuer);
  const CqemCertificate* found = qem::validation::FindOcspResponder(response, &issuerCopy, &pool);
  if (!found) return;
  CqemCertificate responder(*found);
  responder.FindIssuers(&pool);
  if (!qem::validation::IsAuthorisedOcspResponder(responder, issuer, anchors)) return;

  const CqemCertificate* first = responder.m_issuers.GetAt(0);
  out.signerStatus =
      first && first->m_issuerName.IsEqual(first->m_subjectName) ? static_cast<LONG>(QEM_S_OK) : 0;
  out.revoked = response.m_lCertStatusTag == kRevoked;
  out.revocationTime = response.m_revocationTime;
  if (!out.revoked)
    (void)CqemOcspGoodWindow(response, maxAgeMinutes, out.windowFrom, out.windowUntil);
  out.usable = true;
}
