// CqemSignerInfoList: the certificate and algorithm checks over all signers.
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/signer/internal/signer_chain.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"
#include "core/protocol/protocol_section.h"

DWORD CqemSignerInfoList::CheckSignerCertificates(CqemCertList* certificates,
                                                  CqemCertList* trustAnchors) {
  constexpr DWORD kNoTrustAnchor = 0x08000000u;
  DWORD result = 1;
  m_bCombinedLevel = 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemProtocolSection section;
    section.OpenSignerCertificate(static_cast<LONG>(i));
    CqemSignerInfo* signer = GetSigner(i);
    if (signer && signer->m_signerCertificate.m_der.IsEmpty()) {
      CqemCertificate* found = nullptr;
      if (!certificates ||
          certificates->FindByIssuerAndSerial(signer->m_sidDer, &found) != QEM_S_OK ||
          signer->SetSignerCertificate(*found) != 1)
        signer = nullptr;
    }
    if (!signer) {
      if (result < 0xC0000000u) result = 0xC0000000u | (result & kNoTrustAnchor);
      continue;
    }
    CqemTime time;
    (void)signer->ChooseCheckTime(m_time, time);
    BYTE level = 0;
    const DWORD word = qem::cms::VerifySignerCertificate(signer->m_signerCertificate, certificates,
                                                         trustAnchors, time, level);
    if (!(word & kNoTrustAnchor)) {
      signer->m_bTrustLevel = level;
      section.SetSignerCertificateResult(level);
      if (level > m_bCombinedLevel) m_bCombinedLevel = level;
    }
    signer->m_dwCertificateFlags = signer->m_signerCertificate.m_dwStatusWord;
    result = (word > result ? word : result) | ((word | result) & kNoTrustAnchor);
  }
  return result;
}

LONG CqemSignerInfoList::CheckAlgorithms(const CqemCertList& certificates) {
  DWORD largest = 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemSignerInfo* signer = GetSigner(i);
    if (!signer) return -1;
    (void)signer->CheckAlgorithms(certificates);
    for (LONG value :
         {signer->m_lDigestAlgorithmSuitability, signer->m_lSignatureAlgorithmSuitability})
      if (static_cast<DWORD>(value) > largest) largest = static_cast<DWORD>(value);
  }
  return static_cast<LONG>(largest);
}

DWORD CqemSignerInfoList::GetSigningTime(DWORD index, CqemTime& out) const {
  const CqemSignerInfo* signer = GetSigner(index);
  return signer ? signer->GetSigningTime(out) : 0;
}
