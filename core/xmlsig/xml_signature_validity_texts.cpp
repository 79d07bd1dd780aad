// CqemXmlSignature: its time stamps' verification and the validity lines of the signer
// certificate at the times they prove and now.
#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/cms/validity_text.h"
#include "core/cert/cert_list.h"
#include "core/timestamp/time_stamp_texts.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/xmlsig/xml_signature.h"
#include "core/validation/chain_validation.h"

namespace {

// The status word of the verified certificate at moment; a failed re-evaluation counts as
// invalid, so it never reads as valid.
DWORD StatusWordAt(CqemCertificate& certificate, const CqemTime& moment) noexcept {
  try {
    return qem::validation::StatusAt(certificate, nullptr, &moment);
  } catch (...) {
    return qem::Caught(__func__, 0xC0000000u);
  }
}

}  // namespace

DWORD CqemXmlSignature::VerifyTimeStamps(CqemCertList* candidateList,
                                         CqemCertList* anchors) noexcept {
  DWORD proven = 0;
  try {
    for (CqemXmlTimeStampList* list : {&timeStampsB, &timeStampsA})
      for (DWORD i = 0; i < list->GetCount(); ++i) {
        CqemXmlTimeStamp* stamp = list->GetAt(i);
        if (!stamp) continue;
        CqemTimeStampToken& token = stamp->GetToken();
        if (!(token.m_dwStatusBits & CqemTimeStampToken::kVerified)) {
          // The token adds its own certificates to the list it is given.
          CqemCertList copies;
          for (DWORD c = 0; candidateList && c < candidateList->GetCount(); ++c)
            if (const CqemCertificate* certificate = candidateList->GetAt(c))
              if (copies.AddCopyUnique(*certificate) == QEM_E_MEMORY) return proven;
          static_cast<void>(token.Verify(stamp->extraDer, 1, &copies, anchors));
        }
        if (token.IsProven()) ++proven;
      }
  } catch (...) {
    return qem::Caught(__func__, proven);
  }
  return proven;
}

CqemTimeStampToken* CqemXmlSignature::FirstTimeStamp() noexcept {
  for (CqemXmlTimeStampList* list : {&timeStampsB, &timeStampsA})
    if (list->GetCount() > 0)
      if (CqemXmlTimeStamp* stamp = list->GetAt(0)) return &stamp->GetToken();
  return nullptr;
}

DWORD CqemXmlSignature::BuildTimeStampValidityText(CqemCertList* candidateList,
                                                   CqemCertList* anchors) noexcept {
  CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  if (!timeStampValidityText.IsEmpty()) return QEM_S_OK;
  static_cast<void>(VerifyTimeStamps(candidateList, anchors));
  // One running index over [7], then [6].
  const DWORD second = timeStampsB.GetCount();
  const DWORD total = second + timeStampsA.GetCount();
  for (DWORD i = 0; i < total; ++i) {
    CqemXmlTimeStamp* stamp = i < second ? timeStampsB.GetAt(i) : timeStampsA.GetAt(i - second);
    if (!stamp) return QEM_E_EXCEPTION;
    CqemString line;
    CqemTimeStampToken& token = stamp->GetToken();
    if (token.m_bKind == CqemTimeStampToken::kUnusable) continue;  // no token to speak of
    if (!token.IsProven()) {
      // A time nobody proved is never shown as the moment the certificate was judged at.
      try {
        line = qem::timestamp::UnprovenLine(token);
      } catch (...) {
        return qem::Caught(__func__, QEM_E_MEMORY);
      }
    } else {
      CqemTime moment;
      if (token.GetTime(moment) != QEM_S_OK) continue;
      if (CqemValidityLine(StatusWordAt(*signer, moment), moment, TRUE, line) != QEM_S_OK) continue;
    }
    const DWORD before = timeStampValidityText.GetLength();
    if (before) timeStampValidityText.Append("\r\n");
    timeStampValidityText.AppendString(line);
    if (timeStampValidityText.GetLength() != before + (before ? 2 : 0) + line.GetLength())
      return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}

DWORD CqemXmlSignature::BuildNowValidityText(CqemCertList* /*candidateList*/,
                                             CqemCertList* /*anchors*/) noexcept {
  CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  try {
    const CqemTime now = CqemTime::GetCurrentLocalTime();
    CqemString line;
    const DWORD made = CqemValidityLine(StatusWordAt(*signer, now), now, FALSE, line);
    nowValidityText.MoveFrom(line);
    return made;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}
