// SignatureStatus and SignatureSummaryFlags: one verdict for CMS signers and XML signatures.
#include "core/cms/signature_verdict.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cert/cert_status_codes.h"

namespace qem::cms {

namespace {

// A check result with its algorithm's suitability, as two bits of the summary word.
DWORD ResultBits(LONG result, LONG suitability) noexcept {
  if (result == 0) return 0;
  if (result != 1) return 3;
  return suitability == -1 ? 2 : 1;
}

}  // namespace

DWORD SignatureStatus(const SignatureChecks& checks, const CqemCertificate* signer) noexcept {
  if (checks.digestResult <= 0) return kQemSignatureDigestFailed;
  if (checks.signatureResult <= 0) return kQemSignatureValueFailed;
  if (!signer) return 0;
  const DWORD r = signer->GetStatusCode();
  if (checks.trustLevel == 0 && CqemSucceeded(r)) return kQemCertNoAnchor;
  if (r == kQemCertValid && !(checks.digestSuitability == 1 && checks.signatureSuitability == 1))
    return kQemSignatureAlgorithmUnsuitable;
  return r;
}

DWORD SignatureSummaryFlags(const SignatureChecks& checks, const CqemCertificate* signer) noexcept {
  if (!signer) return 0;
  const DWORD s = signer->m_dwDetailFlags;
  const DWORD t = checks.trustLevel;
  const DWORD status = SignatureStatus(checks, signer);
  DWORD overall = status == kQemCertValid                                                   ? 0
                  : status == kQemCertOldList || status == kQemSignatureAlgorithmUnsuitable ? 1
                  : status == kQemCertNotEstablished                                        ? 2
                                                                                            : 3;
  if (t == 0) overall = 3;
  const DWORD code = signer->GetStatusCode();
  const DWORD certificate = code == kQemCertValid                                       ? 1
                            : code == kQemCertOldList || code == kQemCertNotEstablished ? 2
                                                                                        : 3;
  if (!(s & 1)) return overall << 30 | certificate << 24 | t;
  const DWORD digest = ResultBits(checks.digestResult, checks.digestSuitability);
  const DWORD signature = ResultBits(checks.signatureResult, checks.signatureSuitability);
  const DWORD findings = (s & 0x40000u)                   ? 3
                         : (s & 0x80u) || (s & 0x930000u) ? 2
                         : (s & 0x80000u)                 ? 1
                                                          : 0;
  return overall << 30 | digest << 28 | signature << 26 | certificate << 24 | findings << 22 | t;
}

}  // namespace qem::cms
