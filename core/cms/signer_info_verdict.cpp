// CqemSignerInfo: the algorithm suitability of its verified checks, its status code and
// summary flags.
#include "core/cms/signer_info.h"

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cms/signature_verdict.h"
#include "core/config/algorithm_catalogue.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_text.h"

namespace {

// The use argument given to the hash check; the signature check gets kSignatureUse instead. Each
// has one bit set, so the two must not be swapped.
constexpr DWORD kHashUse = 0x800000u;
constexpr DWORD kSignatureUse = 0x8000u;

}  // namespace

// Both texts are emptied first, so an empty one after QEM_S_OK means that its check had not
// passed. With onlyVerified, digest result 1 and signature result 0, digestOid is filled,
// signatureOid stays empty and the answer is QEM_S_OK. Without onlyVerified both texts must be
// formed. If the signature part fails, digestOid keeps what was formed before.
DWORD CqemSignerInfo::GetAlgorithmOids(CqemString& digestOid, CqemString& signatureOid,
                                       BOOL onlyVerified) const {
  digestOid.Free();
  signatureOid.Free();
  if (!(onlyVerified && m_lDigestResult != 1) &&
      (CqemAlgIdToOid(m_lDigestAlgorithmId, digestOid) != QEM_S_OK || digestOid.IsEmpty()))
    return QEM_E_EXCEPTION;
  if (onlyVerified && m_lSignatureResult != 1) return QEM_S_OK;
  LONG id = 0;
  // The digest identifier goes in as well, because a plain rsaEncryption identifier names no hash
  // of its own.
  if (CqemResolveSignatureAlgorithm(id, &m_signatureAlgorithmDer, &m_digestAlgorithmDer) !=
          QEM_S_OK ||
      CqemAlgIdToOid(id, signatureOid) != QEM_S_OK || signatureOid.IsEmpty())
    return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

// Needs the digest and signature results to be set beforehand, since they decide which algorithm
// is looked up. The two suitability values end as 0 without a certificate, as -1 when a step
// before the loop fails, and otherwise start at 1 and are handed to the catalogue.
DWORD CqemSignerInfo::CheckAlgorithms(const CqemCertList& certificates) {
  const CqemCertificate* certificate = nullptr;
  if (!m_signerCertificate.m_der.IsEmpty()) {
    certificate = &m_signerCertificate;
  } else {
    CqemCertificate* found = nullptr;
    if (certificates.FindByIssuerAndSerial(m_sidDer, &found) == QEM_S_OK) certificate = found;
  }
  m_lDigestAlgorithmSuitability = 0;
  m_lSignatureAlgorithmSuitability = 0;
  if (!certificate) return 0;

  m_catalogueDescription.Free();
  m_catalogueVersion.Free();
  m_suitableUntilText.Free();
  // Set before the steps that can fail, so the early returns below leave -1 rather than the 0 that
  // stands for a missing certificate.
  m_lDigestAlgorithmSuitability = -1;
  m_lSignatureAlgorithmSuitability = -1;
  if (!(certificate->m_dwDetailFlags & 1)) return QEM_E_EXCEPTION;
  CqemAlgorithmCatalogue catalogue;
  if (catalogue.GetDescription(m_catalogueDescription, m_catalogueVersion) != QEM_S_OK)
    return QEM_E_EXCEPTION;
  CqemString digestOid;
  CqemString signatureOid;
  // TRUE matches the conditions in the loop: a text is formed exactly when its result is 1, so an
  // empty OID is not passed to the catalogue.
  if (GetAlgorithmOids(digestOid, signatureOid, TRUE) != QEM_S_OK) return QEM_E_EXCEPTION;

  m_lDigestAlgorithmSuitability = 1;
  m_lSignatureAlgorithmSuitability = 1;
  for (DWORD i = 0; i < certificate->m_trustAttributes.GetCount(); ++i) {
    CqemString* attribute = nullptr;
    CqemString profile;
    // A trust attribute that cannot be fetched or turned into text is passed over; the remaining
    // ones are still looked up.
    if (certificate->m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK || !attribute ||
        CqemOidToText(*attribute, profile) != QEM_S_OK)
      continue;
    if (m_lDigestResult == 1)
      (void)catalogue.CheckHash(m_lDigestAlgorithmSuitability, m_suitableUntilText,
                                profile.GetText(), digestOid.GetText(), kHashUse);
    if (m_lSignatureResult == 1)
      (void)catalogue.CheckSignature(m_lSignatureAlgorithmSuitability, m_suitableUntilText,
                                     profile.GetText(), signatureOid.GetText(), kSignatureUse,
                                     certificate->m_subjectPublicKeyInfo);
  }
  return QEM_S_OK;
}

// GetStatus and GetSummaryFlags both judge this one set of values, so a result added here reaches
// both.
qem::cms::SignatureChecks CqemSignerInfo::Checks() const noexcept {
  return {m_lDigestResult, m_lSignatureResult, m_lDigestAlgorithmSuitability,
          m_lSignatureAlgorithmSuitability, m_bTrustLevel};
}

// A signer whose certificate was never found has none, whatever an empty record holds.
DWORD CqemSignerInfo::GetStatus() const noexcept {
  return qem::cms::SignatureStatus(
      Checks(), m_signerCertificate.m_der.IsEmpty() ? nullptr : &m_signerCertificate);
}

DWORD CqemSignerInfo::GetSummaryFlags() const noexcept {
  return qem::cms::SignatureSummaryFlags(
      Checks(), m_signerCertificate.m_der.IsEmpty() ? nullptr : &m_signerCertificate);
}
