// The judgement of an OCSP answer before the kernel hands it out or embeds it.
#include "kernel/jobs/ocsp_answer_verdict.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/trust/trust_anchors.h"
#include "core/validation/ocsp_decision.h"
#include "core/validation/ocsp_response_check.h"
#include "platform/contract/verify_codes.h"

namespace {

constexpr LONG kSuccessful = 0;
constexpr DWORD kResponderFindings =
    kQemOcspResponderNotFound | kQemOcspResponderInvalid | kQemOcspResponderNotAuthorised;

}  // namespace

// Works in three stages: decode both certificates and the answer, run the response check, then map
// its findings to one code. Input that fails the first stage returns the default verdict,
// 0xE100FFFF with responseStatus -1.
CqemOcspAnswerVerdict CqemJudgeOcspAnswerFor(const CqemString& answer,
                                             const CqemString& certificateDer,
                                             const CqemString& issuerDer) noexcept {
  CqemOcspAnswerVerdict verdict;
  try {
    CqemCertificate certificate, issuer;
    certificate.m_der = certificateDer;
    issuer.m_der = issuerDer;
    if (certificate.Decode() != 1 || issuer.Decode() != 1) return verdict;
    CqemOcspResponse response;
    if (!CqemSucceeded(response.SetImage(answer)) || response.Parse() != QEM_S_OK) return verdict;
    // Stored before the test below, so a caller given "not established" can still see which error
    // status the responder sent.
    verdict.responseStatus = response.m_lResponseStatusValue;
    // RFC 6960 2.3: an error status carries no statement about the certificate.
    if (response.m_lResponseStatusValue != kSuccessful && response.m_lResponseStatusValue != -1) {
      verdict.code = QEM_W_VERIFY_NOT_ESTABLISHED;
      return verdict;
    }

    CqemCertList anchors;
    static_cast<void>(CqemInitTrustAnchors(anchors, 0));
    CqemCertList candidates;
    static_cast<void>(candidates.AddAllUnique(&anchors));
    // The issuer joins the candidates only, not the anchors: it can help to build the responder's
    // path, but being passed in does not make it a trust anchor.
    static_cast<void>(candidates.AddCopyUnique(issuer));
    CqemString report;
    qem::validation::CheckOcspResponse(response, report, &certificate, &issuer, &candidates,
                                       &anchors, nullptr, 0);
    verdict.statusWord = response.m_dwStatusWord;
    verdict.responderFlags = response.m_dwResponderFlags;
    const CqemTime producedAt = response.GetProducedAt();
    const DWORD decided =
        CqemDecideOcspAnswer(&response, &producedAt, &producedAt, response.m_dwStatusWord,
                             response.m_dwResponderFlags, QEM_W_VERIFY_NOT_ESTABLISHED);
    const bool matched = response.MatchesCertId(certificate, issuer) == QEM_S_OK;
    // The order of the branches sets the priority. Good and revoked count only when the answer is
    // about this certificate. Responder findings come before staleness, so an answer with both
    // kQemOcspResponderInvalid and kQemOcspNextUpdatePassed set gives QEM_E_VERIFY_NOT_VALID, not
    // QEM_W_VERIFY_NOT_ESTABLISHED.
    if (matched && decided == QEM_E_VERIFY_CERTIFICATE_FAILED) {
      verdict.code = QEM_E_VERIFY_CERTIFICATE_FAILED;
      // Filled in this branch alone; with any other code the time stays default and the reason
      // stays -1.
      verdict.revocationTime = response.m_revocationTime;
      verdict.reason = response.m_lRevocationReason;
    } else if (matched && decided == QEM_S_VERIFY_VALID) {
      verdict.code = QEM_S_OK;
    } else if (!matched || (response.m_dwStatusWord & kResponderFindings)) {
      verdict.code = QEM_E_VERIFY_NOT_VALID;
    } else if (response.m_dwStatusWord & kQemOcspNextUpdatePassed) {
      verdict.code = QEM_W_VERIFY_NOT_ESTABLISHED;
    } else if (((response.m_dwStatusWord & kQemOcspStatusMask) >> kQemOcspStatusShift) == 2) {
      verdict.code = QEM_W_VERIFY_NOT_ESTABLISHED;  // "unknown"
    } else {
      verdict.code = QEM_E_VERIFY_NOT_VALID;
    }
  } catch (...) {
    // Only the code is replaced here; fields set before the exception keep their values.
    verdict.code = qem::Caught(__func__, QEM_E_EXCEPTION);
  }
  return verdict;
}
