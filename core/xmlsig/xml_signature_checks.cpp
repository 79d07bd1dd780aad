// CqemXmlSignature: reference digests, the status code and the summary flag word.
#include "core/xmlsig/xml_signature.h"

#include "core/cert/certificate.h"
#include "core/cms/signature_verdict.h"
#include "core/ocsp/ocsp_response.h"
#include "core/config/algorithm_catalogue.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/oid_text.h"
#include "core/ident/xmldsig_uris.h"
#include "core/base/guard.h"
#include "core/validation/ocsp_response_check.h"

namespace {

// Recomputes the digests of the signature's references, judges its algorithms against the
// catalogue, and passes the carried OCSP responses to the response check. The results land in
// fields of the signature, and Checks bundles them for GetStatus and GetSummaryFlags, which
// compute nothing of their own. The order of calls matters: CheckAlgorithms judges only references
// whose digestResult is 1 and a signature whose signatureResult is 1, so CheckReferences and the
// signature verification must have run before it.
LONG DigestMatches(const CqemXmlReference& reference) {
  try {
    const LONG id = CqemXmlDsigUriToAlgId(reference.digestMethod);
    CqemString data;
    if (data.SetBytes(reference.data.GetData(), reference.data.GetLength()) != 1) return -1;
    CqemString digest;
    if (CqemCryptoProvider::Instance().Digest(static_cast<DWORD>(id), data, digest) != QEM_S_OK)
      return -1;
    // The length is compared first: a DigestValue of 20 octets against a computed digest of 32
    // gives -1 without IsEqual being called.
    return digest.GetLength() == reference.digestValue.GetLength() &&
                   digest.IsEqual(reference.digestValue)
               ? 1
               : -1;
  } catch (...) {
    return qem::Caught(__func__, -1);
  }
}

}  // namespace

// Starts again from 0, so it can be called repeatedly. A failure sticks because 1 is only set from
// 0: single results of 1, -1, 1 take digestResult from 0 to 1, then to -1, where it stays.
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

qem::cms::SignatureChecks CqemXmlSignature::Checks() const noexcept {
  // The values are positional and mostly of the same type, so a swapped pair would still compile;
  // keep the order in step with SignatureChecks.
  return {digestResult, signatureResult, hashAlgSuitable, signatureAlgSuitable, trustLevel};
}

DWORD CqemXmlSignature::GetStatus() const noexcept {
  return qem::cms::SignatureStatus(Checks(), GetSignerCertificate());
}

DWORD CqemXmlSignature::GetSummaryFlags() const noexcept {
  return qem::cms::SignatureSummaryFlags(Checks(), GetSignerCertificate());
}

DWORD CqemXmlSignature::CheckOcspResponses(CqemCertList* candidateList, CqemCertList* anchors,
                                           CqemCertList* /*responders*/) noexcept {
  CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  if (signer->m_issuers.GetCount() == 0) signer->FindIssuers(candidateList);
  // Read after the search, which may have just filled the list.
  CqemCertificate* issuer = signer->m_issuers.GetAt(0);
  if (!issuer) return 0;
  DWORD result = 0x21000001u;
  for (DWORD i = 0; i < ocspResponses.GetCount(); ++i) {
    CqemOcspResponse* response = ocspResponses.GetAt(i);
    if (!response) {
      // The failure is remembered but the loop goes on: with the second of three responses
      // missing, the first and third are still checked.
      result = 0xE100FFFFu;
      continue;
    }
    CqemString report;  // the finding text is not kept; the findings are in the certificate
    // The outcome of this check does not enter result, so 0x21000001 means that the responses were
    // handed over, not that they were good.
    qem::validation::CheckOcspResponse(*response, report, signer, issuer, candidateList, anchors,
                                       nullptr, 0);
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
  // Clears the verdicts of an earlier call, so that none is left standing when there is no signer
  // certificate.
  setAll(0);
  if (!signer) return 0;
  try {
    catalogueDescription.Free();
    catalogueVersion.Free();
    unsuitableSince.Free();
    // Set before the steps that can fail, so that the early returns below leave -1 and not the 0
    // of "not judged".
    setAll(-1);
    if (!(signer->m_dwDetailFlags & 1)) return 0xE100FFFFu;
    CqemAlgorithmCatalogue catalogue;
    if (catalogue.GetDescription(catalogueDescription, catalogueVersion) != QEM_S_OK)
      return 0xE100FFFFu;
    CqemString signatureOid;
    // The OID is needed only for a verified signature; the use of signatureOid further down is
    // guarded by the same condition.
    if (signatureResult == 1 &&
        (CqemXmlDsigUriToOid(signatureMethod, signatureOid) != QEM_S_OK || signatureOid.IsEmpty()))
      return 0xE100FFFFu;
    // From here a verdict is only ever lowered: with two trust attributes, one finding the
    // algorithm suitable and one not, the result is -1 in either order.
    setAll(1);

    for (DWORD a = 0; a < signer->m_trustAttributes.GetCount(); ++a) {
      CqemString* attribute = nullptr;
      CqemString profile;
      if (signer->m_trustAttributes.GetAt(a, &attribute) != QEM_S_OK || !attribute ||
          CqemOidToText(*attribute, profile) != QEM_S_OK)
        continue;
      for (DWORD i = 0; i < references.GetCount(); ++i) {
        CqemXmlReference& reference = *references.GetAt(i);
        if (reference.digestResult != 1) continue;
        CqemString hashOid;
        LONG unsuitable = 0;
        if (CqemXmlDsigUriToOid(reference.digestMethod, hashOid) != QEM_S_OK || hashOid.IsEmpty())
          unsuitable = -1;
        else
          (void)catalogue.CheckHash(unsuitable, unsuitableSince, profile.GetText(),
                                    hashOid.GetText(), kHashUse);
        // One unsuitable method marks its own reference and the signature as a whole; other
        // references keep their own verdict.
        if (unsuitable == -1) reference.hashSuitable = hashAlgSuitable = -1;
      }
      if (signatureResult == 1) {
        LONG unsuitable = 0;
        (void)catalogue.CheckSignature(unsuitable, unsuitableSince, profile.GetText(),
                                       signatureOid.GetText(), kSignatureUse,
                                       signer->m_subjectPublicKeyInfo);
        if (unsuitable == -1) signatureAlgSuitable = -1;
      }
    }
    return 0x21000001u;
  } catch (...) {
    return qem::Caught(__func__, 0xE100FFFFu);
  }
}
