// CqemXmlSignature: the validity lines of the signer certificate at its time stamps and now.
#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/cms/validity_text.h"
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

DWORD CqemXmlSignature::BuildTimeStampValidityText(CqemCertList* /*candidateList*/,
                                                   CqemCertList* /*anchors*/) noexcept {
  CqemCertificate* signer = GetSignerCertificate();
  if (!signer) return 0;
  if (!timeStampValidityText.IsEmpty()) return QEM_S_OK;
  // One running index over [7], then [6].
  const DWORD second = timeStampsB.GetCount();
  const DWORD total = second + timeStampsA.GetCount();
  for (DWORD i = 0; i < total; ++i) {
    CqemXmlTimeStamp* stamp = i < second ? timeStampsB.GetAt(i) : timeStampsA.GetAt(i - second);
    if (!stamp) return QEM_E_EXCEPTION;
    CqemTime moment;
    if (stamp->GetToken().GetTime(moment) != QEM_S_OK) continue;
    CqemString line;
    if (CqemValidityLine(StatusWordAt(*signer, moment), moment, TRUE, line) != QEM_S_OK) continue;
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
