// CqemXmlSignature: reference digests, the status code and the summary flag word.
#include "core/xmlsig/xml_signature.h"

#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/config/algorithm_catalogue.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/oid_text.h"
#include "core/ident/xmldsig_uris.h"

namespace {

constexpr DWORD kGood = 0x21002FFFu;
constexpr DWORD kReservation = 0x61002FF0u;
constexpr DWORD kNoTrustAnchor = 0xA1002005u;
constexpr DWORD kAlgorithmUnsuitable = 0xA1002006u;
constexpr DWORD kNoAnchorReached = 0xE1002000u;

LONG DigestMatches(const CqemXmlReference& reference) {
  try {
    const LONG id = CqemXmlDsigUriToAlgId(reference.digestMethod);
    CqemString data;
    if (data.SetBytes(reference.data.GetData(), reference.data.GetLength()) != 1) return -1;
    CqemString digest;
    if (CqemCryptoProvider::Instance().Digest(static_cast<DWORD>(id), data, digest) != 0x21000001u)
      return -1;
    return digest.GetLength() == reference.digestValue.GetLength() &&
                   digest.IsEqual(reference.digestValue)
               ? 1
               : -1;
  } catch (...) {
    return -1;
  }
}

}  // namespace

LONG CqemXmlSignature::CheckReferences() noexcept {
  digestResult = 0;
  for (DWORD i = 0; i < references.GetCount(); ++i) {
    CqemXmlReference& reference = *references.GetAt(i);
    reference.digestResult = DigestMatches(reference);
    if (reference.digestResult == -1)
      digestResult = -1;
    else if (digestResult == 0)
      digestResult = 1;
  }
  return digestResult;
}

DWORD CqemXmlSignature::GetStatus() const noexcept {
  if (digestResult <= 0) return 0xE1002002u;
  if (signatureResult <= 0) return 0xE1002003u;
  const CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  const DWORD r = signer->GetStatusCode();
  // Without a trust level the summary's verdict is failed; the status must not read as valid.
  if (trustLevel == 0 && static_cast<LONG>(r) > 0) return kNoAnchorReached;
  if (r == kGood && !(hashAlgSuitable == 1 && signatureAlgSuitable == 1)) return kAlgorithmUnsuitable;
  return r;
}

DWORD CqemXmlSignature::GetSummaryFlags() const noexcept {
  const CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  const DWORD s = signer->m_dwDetailFlags;
  const DWORD t = trustLevel;

  const DWORD status = GetStatus();
  DWORD overall = status == kGood                                         ? 0
                  : status == kReservation || status == kAlgorithmUnsuitable ? 1
                  : status == kNoTrustAnchor                              ? 2
                                                                          : 3;
  if (t == 0) overall = 3;

  const DWORD code = signer->GetStatusCode();
  const DWORD certificate = code == kGood ? 1 : code == kReservation || code == kNoTrustAnchor ? 2 : 3;

  // Without the certificate checks' findings (bit 0 of S) the detail bits stay 0; the overall
  // verdict stays in bits 30-31 all the same, so a failed signature never reads as valid to a
  // caller testing for a value above 0.
  if (!(s & 1)) return overall << 30 | certificate << 24 | t;

  const DWORD digests = digestResult == 0 ? 0 : digestResult == -1 ? 3 : hashAlgSuitable == -1 ? 2 : 1;
  const DWORD signature = signatureResult == 0   ? 0
                          : signatureResult != 1 ? 3
                          : signatureAlgSuitable == -1 ? 2
                                                       : 1;
  const DWORD findings = (s & 0x40000u) ? 3 : (s & 0x80u) || (s & 0x930000u) ? 2 : (s & 0x80000u) ? 1 : 0;
  return overall << 30 | digests << 28 | signature << 26 | certificate << 24 | findings << 22 | t;
}

DWORD CqemXmlSignature::CheckOcspResponses(CqemCertList* candidateList, CqemCertList* anchors,
                                           CqemCertList* /*responders*/) noexcept {
  CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  if (signer->m_issuers.GetCount() == 0) signer->FindIssuers(candidateList);
  CqemCertificate* issuer = signer->m_issuers.GetAt(0);
  if (!issuer) return 0;
  DWORD result = 0x21000001u;
  for (DWORD i = 0; i < ocspResponses.GetCount(); ++i) {
    CqemOcspResponse* response = ocspResponses.GetAt(i);
    if (!response) {
      result = 0xE100FFFFu;
      continue;
    }
    CqemString report;  // the finding text is not kept; the findings are in the certificate
    response->Check(report, signer, issuer, candidateList, anchors, nullptr, 0);
  }
  return result;
}

DWORD CqemXmlSignature::CheckAlgorithms() noexcept {
  constexpr DWORD kHashUse = 0x800000, kSignatureUse = 0x8000;  // certificates and signatures
  const CqemCertificate* signer = GetSignerCertificate();
  const auto setAll = [this](LONG value) {
    hashAlgSuitable = signatureAlgSuitable = value;
    for (DWORD i = 0; i < references.GetCount(); ++i) references.GetAt(i)->hashSuitable = value;
  };
  setAll(0);
  if (!signer) return 0;
  try {
    catalogueDescription.Free();
    catalogueVersion.Free();
    unsuitableSince.Free();
    setAll(-1);
    if (!(signer->m_dwDetailFlags & 1)) return 0xE100FFFFu;
    CqemAlgorithmCatalogue catalogue;
    if (catalogue.GetDescription(catalogueDescription, catalogueVersion) != 0x21000001u) return 0xE100FFFFu;
    CqemString signatureOid;
    if (signatureResult == 1 &&
        (CqemXmlDsigUriToOid(signatureMethod, signatureOid) != 0x21000001u || signatureOid.IsEmpty()))
      return 0xE100FFFFu;
    setAll(1);

    for (DWORD a = 0; a < signer->m_trustAttributes.GetCount(); ++a) {
      CqemString* attribute = nullptr;
      CqemString profile;
      if (signer->m_trustAttributes.GetAt(a, &attribute) != 0x21000001u || !attribute ||
          CqemOidToText(*attribute, profile) != 0x21000001u)
        continue;
      for (DWORD i = 0; i < references.GetCount(); ++i) {
        CqemXmlReference& reference = *references.GetAt(i);
        if (reference.digestResult != 1) continue;
        CqemString hashOid;
        LONG unsuitable = 0;
        if (CqemXmlDsigUriToOid(reference.digestMethod, hashOid) != 0x21000001u || hashOid.IsEmpty())
          unsuitable = -1;
        else
          (void)catalogue.CheckHash(unsuitable, unsuitableSince, profile.GetText(), hashOid.GetText(), kHashUse);
        if (unsuitable == -1) reference.hashSuitable = hashAlgSuitable = -1;
      }
      if (signatureResult == 1) {
        LONG unsuitable = 0;
        (void)catalogue.CheckSignature(unsuitable, unsuitableSince, profile.GetText(), signatureOid.GetText(),
                                       kSignatureUse, signer->m_subjectPublicKeyInfo);
        if (unsuitable == -1) signatureAlgSuitable = -1;
      }
    }
    return 0x21000001u;
  } catch (...) {
    return 0xE100FFFFu;
  }
}
