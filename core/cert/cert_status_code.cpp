// The result code of a certificate's result word.
#include "core/cert/certificate.h"

#include "core/cert/cert_status_codes.h"

DWORD CqemCertificate::GetStatusCode() const noexcept {
  const DWORD word = m_dwResultWord;
  if (word & 0x80000000u) return kQemCertInvalid;
  if (word & 0x08000000u) return kQemCertNoAnchor;
  if (word & 0x20000000u) return kQemCertNotEstablished;
  if (word & 0x10000000u) return kQemCertOldList;
  return kQemCertValid;
}
