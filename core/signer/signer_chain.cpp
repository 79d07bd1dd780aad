// The signer checks' certificate judgements: the chain validation and the re-evaluation of the
// certificate library, with the signer's role.
#include "core/signer/internal/signer_chain.h"

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/base/guard.h"
#include "core/validation/chain_validation.h"

namespace qem::cms {

namespace {

// While this bit is set in the validation word, the trust level stays 0.
constexpr DWORD kNoTrustAnchor = 0x08000000u;
constexpr ULONGLONG kSignerRole = 1;

}  // namespace

DWORD CertificateResultCode(const CqemCertificate& certificate) noexcept {
  return certificate.GetStatusCode();
}

DWORD VerifySignerCertificate(CqemCertificate& certificate, CqemCertList* candidates,
                              CqemCertList* anchors, const CqemTime& time,
                              BYTE& trustLevel) noexcept {
  trustLevel = 0;
  // The validation takes the time by non-const pointer, so it gets a copy and the caller's time
  // stays as it was.
  CqemTime at = time;
  const DWORD word = qem::validation::VerifyCertificate(certificate, &at, candidates, anchors, 0,
                                                        nullptr, kSignerRole);
  // The level is merged from the certificate's issuers, so this has to follow the validation.
  // Without anchors, or with the bit set, the 0 from the start stands.
  if (!(word & kNoTrustAnchor) && anchors)
    trustLevel = certificate.m_issuers.MergeTrustLevels(anchors);
  return word;
}

// Neither list is used: the status comes from the certificate and the moment alone. An empty
// certificate and a caught exception give the same 0xC0000000, so a caller cannot tell them apart.
DWORD SignerStatusAt(CqemCertificate& certificate, const CqemTime& moment,
                     CqemCertList* /*candidates*/, CqemCertList* /*anchors*/) noexcept {
  if (certificate.m_der.IsEmpty()) return 0xC0000000u;
  try {
    return qem::validation::StatusAt(certificate, nullptr, &moment);
  } catch (...) {
    return qem::Caught(__func__, 0xC0000000u);
  }
}

}  // namespace qem::cms
