// The validity lines of a CMS signer's certificate at its time stamps and now; a stamp that
// did not prove its time says so instead.
#include "core/signer/signer_checks.h"

#include <new>

#include "core/base/result_codes.h"
#include "core/signer/internal/signer_chain.h"
#include "core/cms/signer_info.h"
#include "core/cms/validity_text.h"
#include "core/timestamp/time_stamp_texts.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"

namespace qem::signer {

DWORD BuildTimeStampValidityText(CqemSignerInfo& signer, CqemCertList* candidates,
                                 CqemCertList* anchors) {
  if (signer.m_signerCertificate.m_der.IsEmpty()) return 0;
  CqemString& text = signer.m_timeStampValidityText;
  if (!text.IsEmpty()) return QEM_S_OK;
  DWORD result = QEM_S_OK;
  try {
    // Tokens the certificate check has not verified yet are verified here.
    static_cast<void>(VerifyTimeStampTokens(signer, candidates, anchors));
    const CqemTimeStampTokenList& tokens = GetTimeStampTokens(signer);
    for (DWORD i = 0; i < tokens.GetCount(); ++i) {
      const CqemTimeStampToken* token = tokens.GetAt(i);
      if (!token) {
        result = QEM_E_EXCEPTION;
        continue;
      }
      if (token->m_bKind != CqemTimeStampToken::kTstInfo) continue;  // no generation time
      CqemString line;
      if (!token->IsProven()) {
        // A time nobody proved is never shown as the moment the certificate was judged at.
        line = qem::timestamp::UnprovenLine(*token);
      } else {
        const CqemTime& moment = token->m_tokenInfo.genTime;
        if (moment.GetKind() != 0) continue;
        const DWORD word =
            qem::cms::SignerStatusAt(signer.m_signerCertificate, moment, candidates, anchors);
        if (CqemValidityLine(word, moment, TRUE, line) != QEM_S_OK) continue;
      }
      if (!text.IsEmpty()) text.Append("\r\n");
      text.AppendString(line);
    }
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  return result;
}

DWORD BuildNowValidityText(CqemSignerInfo& signer, CqemCertList* candidates,
                           CqemCertList* anchors) {
  if (signer.m_signerCertificate.m_der.IsEmpty()) return 0;
  const CqemTime now = CqemTime::GetCurrentLocalTime();
  const DWORD word = qem::cms::SignerStatusAt(signer.m_signerCertificate, now, candidates, anchors);
  CqemString line;
  const DWORD made = CqemValidityLine(word, now, FALSE, line);
  signer.m_nowValidityText.MoveFrom(line);
  return made == QEM_S_OK ? QEM_S_OK : made;
}

}  // namespace qem::signer
