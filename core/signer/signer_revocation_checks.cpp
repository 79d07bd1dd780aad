// CqemSignerInfo: the revocation values it carries, its identifier and the check of its OCSP
// responses.
#include <memory>
#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signer_info.h"
#include "core/validation/ocsp_response_check.h"

DWORD CqemSignerInfo::GetRevocationValues(CqemString& out) const {
  out.Free();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.SetBytes(m_revocationValues.GetData(), m_revocationValues.GetLength()) == 1 ? QEM_S_OK
                                                                                         : 0;
}

DWORD CqemSignerInfo::GetRevocationValues(CqemRevocationValues& out) const {
  out.Reset();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.ReadDer(m_revocationValues) == QEM_S_OK ? QEM_S_OK : 0;
}

CqemRevocationValues* CqemSignerInfo::GetRevocationRecord() {
  if (m_revocationRecord) return m_revocationRecord.get();
  auto record = std::make_unique<CqemRevocationValues>();
  if (GetRevocationValues(*record) != QEM_S_OK) return nullptr;
  m_revocationRecord = std::move(record);
  return m_revocationRecord.get();
}

DWORD CqemSignerInfo::GetVerifyDetail(CqemString& detail, LONG& schemeKind) const {
  detail = m_verifyDetail;
  schemeKind = m_lSchemeKind;
  return QEM_S_OK;
}

DWORD CqemSignerInfo::GetSid(CqemString& out) const {
  out.Free();
  if (m_sidDer.IsEmpty()) return 0;
  return out.SetBytes(m_sidDer.GetData(), m_sidDer.GetLength()) == 1 ? QEM_S_OK : 0;
}

DWORD CqemSignerInfo::CheckOcspResponses(CqemCertList* candidates, CqemCertList* anchors,
                                         CqemCertList* /*responders*/) noexcept {
  try {
    if (m_signerCertificate.m_der.IsEmpty()) return 0;
    if (m_signerCertificate.m_issuers.GetCount() == 0)
      (void)m_signerCertificate.FindIssuers(candidates);
    CqemCertificate* issuer = m_signerCertificate.m_issuers.GetAt(0);
    if (!issuer) return 0;
    CqemRevocationValues values;
    if (GetRevocationValues(values) != QEM_S_OK) return 0;
    DWORD result = QEM_S_OK;
    for (DWORD i = 0; i < values.m_ocspValues.GetCount(); ++i) {
      CqemOcspResponse* response = values.m_ocspValues.GetAt(i);
      if (!response) {
        result = QEM_E_EXCEPTION;
        continue;
      }
      CqemString report;  // the findings are kept in the certificate, the text is not
      qem::validation::CheckOcspResponse(*response, report, &m_signerCertificate, issuer,
                                         candidates, anchors, nullptr, 0);
    }
    return result;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

CqemCertList& CqemSignerInfo::GetAttributeCertificates() {
  if (!m_attributeCertificates) m_attributeCertificates = std::make_unique<CqemCertList>();
  if (m_attributeCertificates->GetCount() > 0) return *m_attributeCertificates;
  static constexpr BYTE kAttributeCertificateOid[5] = {0x06, 0x03, 0x55, 0x04, 0x3A};  // 2.5.4.58
  CqemString oid;
  if (oid.SetBytes(kAttributeCertificateOid, sizeof kAttributeCertificateOid) != 1)
    throw std::bad_alloc();
  CqemString value;
  for (DWORD n = 0; GetAttribute(TRUE, oid, value, n) == QEM_S_OK; ++n) {
    auto certificate = std::make_unique<CqemCertificate>();
    if (certificate->m_der.SetBytes(value.GetData(), value.GetLength()) != 1)
      throw std::bad_alloc();
    if (certificate->Decode() != 1) continue;
    CqemCertificate* added = certificate.get();
    if (m_attributeCertificates->AddUnique(std::move(certificate)) != QEM_S_OK) continue;
    if (!m_signerCertificate.m_der.IsEmpty()) (void)added->LinkHolder(&m_signerCertificate);
  }
  return *m_attributeCertificates;
}
