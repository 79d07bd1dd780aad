// CqemSignerInfo: what its attributes carry (signing time, revocation values, attribute
// certificates) and the copies of its identifier and last signature check.
#include "core/cms/signer_info.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/revocation_values.h"

namespace {

// 1.2.840.113549.1.9.5 signingTime.
constexpr BYTE kSigningTimeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                    0xF7, 0x0D, 0x01, 0x09, 0x05};

}  // namespace

// The search covers the signed attributes only, so a signing time among the unsigned ones is not
// found. Without the attribute, out is left as a default time.
DWORD CqemSignerInfo::GetSigningTime(CqemTime& out) const {
  out = CqemTime();
  CqemString oid;
  (void)oid.SetBytes(kSigningTimeOid, sizeof kSigningTimeOid);
  CqemString values;
  if (GetAttribute(TRUE, oid, values) != QEM_S_OK) return 0;
  return out.ReadDer(values);
}

DWORD CqemSignerInfo::GetRevocationValues(CqemString& out) const {
  out.Free();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.SetBytes(m_revocationValues.GetData(), m_revocationValues.GetLength()) == 1 ? QEM_S_OK
                                                                                         : 0;
}

// Parses the kept bytes afresh on each call into the caller's object; GetRevocationRecord is the
// variant that keeps the parsed result.
DWORD CqemSignerInfo::GetRevocationValues(CqemRevocationValues& out) const {
  out.Reset();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.ReadDer(m_revocationValues) == QEM_S_OK ? QEM_S_OK : 0;
}

CqemRevocationValues* CqemSignerInfo::GetRevocationRecord() {
  if (m_revocationRecord) return m_revocationRecord.get();
  auto record = std::make_unique<CqemRevocationValues>();
  // The new record is stored only after it has been read, so a failure leaves m_revocationRecord
  // empty and a later call starts over.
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

CqemCertList& CqemSignerInfo::GetAttributeCertificates() {
  if (!m_attributeCertificates) m_attributeCertificates = std::make_unique<CqemCertList>();
  // Once the list has an entry it is returned unchanged. A signer certificate stored after that is
  // not linked by this method, so it should be set before the first call.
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
    // One undecodable certificate does not end the walk; the loop goes on with the next attribute.
    if (certificate->Decode() != 1) continue;
    // The pointer is taken before ownership moves to the list, and it is used only when AddUnique
    // reports success.
    CqemCertificate* added = certificate.get();
    if (m_attributeCertificates->AddUnique(std::move(certificate)) != QEM_S_OK) continue;
    if (!m_signerCertificate.m_der.IsEmpty()) (void)added->LinkHolder(&m_signerCertificate);
  }
  return *m_attributeCertificates;
}
