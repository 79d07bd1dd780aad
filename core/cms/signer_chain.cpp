// The signer checks' certificate judgements. The chain validation is not in the library yet:
// until it is, no certificate is reported valid — the validity period and a known revocation
// are judged, and the revocation status counts as not established.
#include "core/cms/internal/signer_chain.h"

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"

namespace qem::cms {

namespace {

constexpr DWORD kInvalid = 0xC0000000u;
constexpr DWORD kNotEstablished = 0x80000000u;
constexpr DWORD kIssuedBefore = 0x40000000u;
constexpr DWORD kNoTrustAnchor = 0x08000000u;

CqemTime NowIfEmpty(const CqemTime& time) {
  return time.GetKind() == 0 ? time : CqemTime::GetCurrentLocalTime();
}

}  // namespace

DWORD CertificateResultCode(const CqemCertificate& certificate) noexcept {
  const DWORD w = certificate.m_dwResultWord;
  if (w & 0x80000000u) return 0xE1002004u;
  if (w & kNoTrustAnchor) return 0xE1002000u;
  if (w & 0x20000000u) return 0xA1002005u;
  if (w & 0x10000000u) return 0x61002FF0u;
  return 0x21002FFFu;
}

DWORD VerifySignerCertificate(CqemCertificate& certificate, CqemCertList* candidates, CqemCertList* anchors,
                              const CqemTime& time, BYTE& trustLevel) noexcept {
  trustLevel = 0;
  DWORD word = SignerStatusAt(certificate, time, candidates, anchors);
  if (certificate.FindIssuers(candidates) != 0x21000001u && certificate.m_bKind != CqemCertificate::kSelfIssued)
    word |= kNoTrustAnchor;
  // Without the chain validation no revocation status is established.
  if (word < kNotEstablished) word = kNotEstablished | (word & kNoTrustAnchor);
  if (!(word & kNoTrustAnchor) && anchors) trustLevel = certificate.m_issuers.MergeTrustLevels(anchors);
  certificate.m_dwResultWord = word;
  certificate.m_dwStatusWord = word;
  certificate.m_checkTime = NowIfEmpty(time);
  return word;
}

DWORD SignerStatusAt(CqemCertificate& certificate, const CqemTime& moment, CqemCertList* /*candidates*/,
                     CqemCertList* /*anchors*/) noexcept {
  if (certificate.m_der.IsEmpty()) return kInvalid;
  const CqemTime at = NowIfEmpty(moment);
  if (certificate.m_notBefore.GetKind() != 0 || certificate.m_notAfter.GetKind() != 0 ||
      at.IsEarlier(certificate.m_notBefore) || at.IsLater(certificate.m_notAfter))
    return kInvalid;
  if (certificate.m_revocationTime.GetKind() == 0 && certificate.m_revocationTime.IsNotLater(at)) return kInvalid;
  // What the last revocation check learnt: a list or an answer, and when it was issued.
  CqemTime issued;
  if (certificate.m_crlThisUpdate.GetKind() == 0) issued = certificate.m_crlThisUpdate;
  if (certificate.m_ocspTime.GetKind() == 0 && (issued.GetKind() != 0 || certificate.m_ocspTime.IsLater(issued)))
    issued = certificate.m_ocspTime;
  if (issued.GetKind() != 0) return kNotEstablished;
  if (issued.IsEarlier(at)) return kIssuedBefore;
  return 0;
}

}  // namespace qem::cms
