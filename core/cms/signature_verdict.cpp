// SignatureStatus and SignatureSummaryFlags: one verdict for CMS signers and XML signatures.
#include "core/cms/signature_verdict.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "platform/contract/verify_codes.h"

namespace qem::cms {

namespace {

// A check result with its algorithm's suitability, as two bits of the summary word.
DWORD ResultBits(LONG result, LONG suitability) noexcept {
  // 0 stays 0, and any result other than 0 or 1, negatives included, becomes 3. A result of 1
  // gives 1, or 2 when the suitability is exactly -1.
  if (result == 0) return 0;
  if (result != 1) return 3;
  return suitability == -1 ? 2 : 1;
}

}  // namespace

DWORD SignatureStatus(const SignatureChecks& checks, const CqemCertificate* signer) noexcept {
  // The digest is judged before the signature, and both before the signer, so a failed check is
  // reported even without a certificate. A result of 0 counts as failed here.
  if (checks.digestResult <= 0) return QEM_E_VERIFY_DIGEST_FAILED;
  if (checks.signatureResult <= 0) return QEM_E_VERIFY_SIGNATURE_FAILED;
  if (!signer) return 0;
  const DWORD r = signer->GetStatusCode();
  // Only a successful certificate status is replaced; a failure is passed on because it says more.
  if (checks.trustLevel == 0 && CqemSucceeded(r)) return QEM_E_VERIFY_NOT_VALID;
  // Both suitabilities must be 1, so a 0 also lowers the status, although ResultBits marks only
  // -1.
  if (r == QEM_S_VERIFY_VALID &&
      !(checks.digestSuitability == 1 && checks.signatureSuitability == 1))
    return QEM_W_VERIFY_ALGORITHM_UNSUITABLE;
  return r;
}

DWORD SignatureSummaryFlags(const SignatureChecks& checks, const CqemCertificate* signer) noexcept {
  if (!signer) return 0;
  const DWORD s = signer->m_dwDetailFlags;
  const DWORD t = checks.trustLevel;
  const DWORD status = SignatureStatus(checks, signer);
  DWORD overall =
      status == QEM_S_VERIFY_VALID                                                      ? 0
      : status == QEM_S_VERIFY_VALID_NOTE || status == QEM_W_VERIFY_ALGORITHM_UNSUITABLE ? 1
      : status == QEM_W_VERIFY_NOT_ESTABLISHED                                          ? 2
                                                                                        : 3;
  // Needed for a certificate status that is no success: SignatureStatus passes it on unchanged,
  // and it could otherwise give less than 3.
  if (t == 0) overall = 3;
  const DWORD code = signer->GetStatusCode();
  const DWORD certificate =
      code == QEM_S_VERIFY_VALID                                                ? 1
      : code == QEM_S_VERIFY_VALID_NOTE || code == QEM_W_VERIFY_NOT_ESTABLISHED ? 2
                                                                                : 3;
  if (!(s & 1)) return overall << 30 | certificate << 24 | t;
  const DWORD digest = ResultBits(checks.digestResult, checks.digestSuitability);
  const DWORD signature = ResultBits(checks.signatureResult, checks.signatureSuitability);
  // The first match wins, so 0xC0000 gives 3 and 0x90000 gives 2.
  const DWORD findings = (s & 0x40000u)                   ? 3
                         : (s & 0x80u) || (s & 0x930000u) ? 2
                         : (s & 0x80000u)                 ? 1
                                                          : 0;
  // A valid signature with both checks 1 and suitable, no findings and t = 1 gives 0x15000001. t
  // is not masked and must stay below 0x400000 to keep clear of the findings.
  return overall << 30 | digest << 28 | signature << 26 | certificate << 24 | findings << 22 | t;
}

}  // namespace qem::cms
