// The certificate checks over all signers of a list.
#include "core/signer/signer_checks.h"

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/signer/internal/signer_chain.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"
#include "core/protocol/protocol_section.h"

namespace qem::signer {

DWORD CheckSignerCertificates(CqemSignerInfoList& signers, CqemCertList* certificates,
                              CqemCertList* trustAnchors) {
  constexpr DWORD kNoTrustAnchor = 0x08000000u;
  DWORD result = 1;
  // Reset on each run, or a level from an earlier run would survive as the maximum.
  signers.m_bCombinedLevel = 0;
  for (DWORD i = 0; i < signers.GetCount(); ++i) {
    CqemProtocolSection section;
    section.OpenSignerCertificate(static_cast<LONG>(i));
    CqemSignerInfo* signer = signers.GetSigner(i);
    // A certificate already stored is used as it is. The order of the tests matters: found may be
    // dereferenced only after the search succeeded. A failure clears signer, so that it shares the
    // path of a signer that could not be fetched.
    if (signer && signer->m_signerCertificate.m_der.IsEmpty()) {
      CqemCertificate* found = nullptr;
      if (!certificates ||
          certificates->FindByIssuerAndSerial(signer->m_sidDer, &found) != QEM_S_OK ||
          signer->SetSignerCertificate(*found) != 1)
        signer = nullptr;
    }
    if (!signer) {
      // Keeps the anchor bit of earlier signers: 0x08000001 becomes 0xC8000000. A result already
      // at 0xC0000000 or above is left alone.
      if (result < 0xC0000000u) result = 0xC0000000u | (result & kNoTrustAnchor);
      continue;
    }
    // A stamp's time counts only once the stamp itself was checked.
    (void)VerifyTimeStampTokens(*signer, certificates, trustAnchors);
    CqemTime time;
    (void)ChooseCheckTime(*signer, signers.m_time, time);
    BYTE level = 0;
    const DWORD word = qem::cms::VerifySignerCertificate(signer->m_signerCertificate, certificates,
                                                         trustAnchors, time, level);
    // With the bit set, the signer's previous trust level is not overwritten and the combined
    // level is not raised.
    if (!(word & kNoTrustAnchor)) {
      signer->m_bTrustLevel = level;
      section.SetSignerCertificateResult(level);
      if (level > signers.m_bCombinedLevel) signers.m_bCombinedLevel = level;
    }
    signer->m_dwCertificateFlags = signer->m_signerCertificate.m_dwStatusWord;
    // The maximum alone could lose the bit: 0x08000001 followed by 0x10000000 gives 0x18000000,
    // not 0x10000000.
    result = (word > result ? word : result) | ((word | result) & kNoTrustAnchor);
  }
  return result;
}

}  // namespace qem::signer
