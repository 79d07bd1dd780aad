// CqemSignerInfo: signing time, algorithm suitability, status code, summary flags, time-stamp
// tokens and the moment the signer certificate is judged at.
#include "core/cms/signer_info.h"

#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cms/signature_verdict.h"
#include "core/signer/internal/signer_chain.h"
#include "core/config/algorithm_catalogue.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_text.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/cms/time_stamp_token_list.h"

namespace {

constexpr DWORD kHashUse = 0x800000u;
constexpr DWORD kSignatureUse = 0x8000u;

// 1.2.840.113549.1.9.5 signingTime and 1.2.840.113549.1.9.16.2.14 signatureTimeStampToken.
constexpr BYTE kSigningTimeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                    0xF7, 0x0D, 0x01, 0x09, 0x05};
constexpr BYTE kTimeStampTokenOid[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                       0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E};

// A token whose checks ran and passed.
constexpr DWORD kTokenFailures =
    CqemTimeStampToken::kNotUsable | CqemTimeStampToken::kImprintMismatch |
    CqemTimeStampToken::kSignatureInvalid | CqemTimeStampToken::kNoSignerCertificate |
    CqemTimeStampToken::kNoTimeStampingUsage | CqemTimeStampToken::kImprintNotComputed;

CqemString Oid(const BYTE* data, DWORD length) {
  CqemString s;
  (void)s.SetBytes(data, length);
  return s;
}

}  // namespace

DWORD CqemSignerInfo::GetSigningTime(CqemTime& out) const {
  out = CqemTime();
  CqemString values;
  if (GetAttribute(TRUE, Oid(kSigningTimeOid, sizeof kSigningTimeOid), values) != QEM_S_OK)
    return 0;
  return out.ReadDer(values);
}

DWORD CqemSignerInfo::GetAlgorithmOids(CqemString& digestOid, CqemString& signatureOid,
                                       BOOL onlyVerified) const {
  digestOid.Free();
  signatureOid.Free();
  if (!(onlyVerified && m_lDigestResult != 1) &&
      (CqemAlgIdToOid(m_lDigestAlgorithmId, digestOid) != QEM_S_OK || digestOid.IsEmpty()))
    return QEM_E_EXCEPTION;
  if (onlyVerified && m_lSignatureResult != 1) return QEM_S_OK;
  LONG id = 0;
  if (CqemResolveSignatureAlgorithm(id, &m_signatureAlgorithmDer, &m_digestAlgorithmDer) !=
          QEM_S_OK ||
      CqemAlgIdToOid(id, signatureOid) != QEM_S_OK || signatureOid.IsEmpty())
    return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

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
  m_lDigestAlgorithmSuitability = -1;
  m_lSignatureAlgorithmSuitability = -1;
  if (!(certificate->m_dwDetailFlags & 1)) return QEM_E_EXCEPTION;
  CqemAlgorithmCatalogue catalogue;
  if (catalogue.GetDescription(m_catalogueDescription, m_catalogueVersion) != QEM_S_OK)
    return QEM_E_EXCEPTION;
  CqemString digestOid;
  CqemString signatureOid;
  if (GetAlgorithmOids(digestOid, signatureOid, TRUE) != QEM_S_OK) return QEM_E_EXCEPTION;

  m_lDigestAlgorithmSuitability = 1;
  m_lSignatureAlgorithmSuitability = 1;
  for (DWORD i = 0; i < certificate->m_trustAttributes.GetCount(); ++i) {
    CqemString* attribute = nullptr;
    CqemString profile;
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

CqemTimeStampTokenList& CqemSignerInfo::GetTimeStampTokens() {
  if (!m_timeStampTokens) m_timeStampTokens = std::make_unique<CqemTimeStampTokenList>();
  if (m_timeStampTokens->GetCount() > 0) return *m_timeStampTokens;
  const CqemString oid = Oid(kTimeStampTokenOid, sizeof kTimeStampTokenOid);
  for (BOOL signedSet : {TRUE, FALSE}) {
    CqemString values;
    for (DWORD n = 0; GetAttribute(signedSet, oid, values, n) == QEM_S_OK; ++n) {
      auto token = std::make_unique<CqemTimeStampToken>();
      token->m_image.MoveFrom(values);
      if (!CqemSucceeded(token->Decode()) || token->m_bKind == CqemTimeStampToken::kUnusable)
        continue;
      (void)m_timeStampTokens->AddUnique(std::move(token));
    }
  }
  return *m_timeStampTokens;
}

int CqemSignerInfo::ChooseCheckTime(const CqemTime& explicitTime, CqemTime& out) {
  if (explicitTime.GetKind() == 0) {
    out = explicitTime;
    return 1;
  }
  out = CqemTime();
  const CqemTimeStampTokenList& tokens = GetTimeStampTokens();
  for (DWORD i = 0; i < tokens.GetCount(); ++i) {
    const CqemTimeStampToken* token = tokens.GetAt(i);
    if (!token || token->m_bKind != CqemTimeStampToken::kTstInfo) continue;
    if (!(token->m_dwStatusBits & CqemTimeStampToken::kVerified) ||
        (token->m_dwStatusBits & kTokenFailures))
      continue;
    const CqemTime& time = token->m_tokenInfo.genTime;
    if (time.GetKind() == 0 && (out.GetKind() != 0 || time.IsEarlier(out))) out = time;
  }
  return out.GetKind() == 0 ? 2 : 0;
}
