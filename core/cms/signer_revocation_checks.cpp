// CqemSignerInfo: the revocation values it carries, its identifier and the check of its OCSP
// responses.
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/ocsp_response.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signer_info.h"

// Hands out the raw DER; the overload below parses it instead. Both answer 0 for absent values and
// for a failed copy or parse alike, so a caller cannot tell these apart.
DWORD CqemSignerInfo::GetRevocationValues(CqemString& out) const {
  out.Free();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.SetBytes(m_revocationValues.GetData(), m_revocationValues.GetLength()) == 1 ? QEM_S_OK : 0;
}

DWORD CqemSignerInfo::GetRevocationValues(CqemRevocationValues& out) const {
  out.Reset();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.ReadDer(m_revocationValues) == QEM_S_OK ? QEM_S_OK : 0;
}

DWORD CqemSignerInfo::GetSid(CqemString& out) const {
  out.Free();
  if (m_sidDer.IsEmpty()) return 0;
  return out.SetBytes(m_sidDer.GetData(), m_sidDer.GetLength()) == 1 ? QEM_S_OK : 0;
}

// 0 means that the certificate, its issuer or the revocation values are missing. QEM_S_OK says
// that every response was present and handed to Check, not how Check judged it.
DWORD CqemSignerInfo::CheckOcspResponses(CqemCertList* candidates, CqemCertList* anchors,
                                         CqemCertList* /*responders*/) noexcept {
  try {
    if (m_signerCertificate.m_der.IsEmpty()) return 0;
    // Issuers are looked up only while none is known; the first one then serves for all responses.
    if (m_signerCertificate.m_issuers.GetCount() == 0) (void)m_signerCertificate.FindIssuers(candidates);
    CqemCertificate* issuer = m_signerCertificate.m_issuers.GetAt(0);
    if (!issuer) return 0;
    CqemRevocationValues values;
    if (GetRevocationValues(values) != QEM_S_OK) return 0;
    DWORD result = QEM_S_OK;
    for (DWORD i = 0; i < values.m_ocspValues.GetCount(); ++i) {
      CqemOcspResponse* response = values.m_ocspValues.GetAt(i);
      // A null entry marks the result as failed, but the responses after it are still checked.
      if (!response) {
        result = QEM_E_EXCEPTION;
        continue;
      }
      CqemString report;  // the findings are kept in the certificate, the text is not
      response->Check(report, &m_signerCertificate, issuer, candidates, anchors, nullptr, 0);
    }
    return result;
  } catch (...) {
    // The method is noexcept, so an exception that got past this point would end the program.
    return QEM_E_EXCEPTION;
  }
}
