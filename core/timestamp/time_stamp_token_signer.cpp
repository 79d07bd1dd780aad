// CqemTimeStampToken: the validation of the signer certificate and its trust level.
#include "core/timestamp/time_stamp_token.h"

#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/validation/chain_validation.h"

void CqemTimeStampToken::ValidateSigner(CqemCertList* candidates, CqemCertList* anchors) {
  // The certificate must have been valid when the token was made.
  CqemTime at;
  if (GetSigningTime(at) != QEM_S_OK) at = CqemTime();
  const DWORD status =
      qem::validation::VerifyCertificate(m_signerCert, &at, candidates, anchors, 16, nullptr, 0);
  // A token whose authority's certificate is invalid, or reaches no trust anchor, proves
  // nothing: that is a finding, not a verified token.
  if (status >= 0xC0000000u || (status & 0x08000000u)) m_dwStatusBits |= kSignerCertificateInvalid;

  m_dwSignerStatus = m_signerCert.m_dwStatusWord;
  m_dwSignerDetail = m_signerCert.m_dwDetailFlags;
  m_dwSignerCrlFlags = m_signerCert.m_dwCrlIssuerFlags;
  m_dwSignerOcspFlags = m_signerCert.m_dwOcspFlags;
  m_dwSignerOcspResponderFlags = m_signerCert.m_dwOcspResponderFlags;
  m_bTrustLevel = m_signerCert.m_issuers.MergeTrustLevels(anchors);
  m_signerCert.m_issuers.CollectTrustAttributes(m_bTrustLevel, m_signerCert.m_trustAttributes);
  m_bSignerOcspTrustBase = m_signerCert.m_bOcspTrustBase;
}
