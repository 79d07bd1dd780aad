// Result codes of certificate checks: from the result word, and the worse of two.
#include "core/revocation/status_code.h"

#include "core/cert/certificate.h"

DWORD CqemCertificate::GetStatusCode() const noexcept {
  const DWORD word = m_dwResultWord;
  if (word & 0x80000000u) return kQemCertInvalid;
  if (word & 0x08000000u) return kQemCertNoAnchor;
  if (word & 0x20000000u) return kQemCertNotEstablished;
  if (word & 0x10000000u) return kQemCertOldList;
  return kQemCertValid;
}

DWORD CqemWorseStatusCode(DWORD first, DWORD second) noexcept {
  for (const DWORD code :
       {kQemCertInvalid, kQemCertNoAnchor, kQemCertNotEstablished, kQemCertOldList})
    if (first == code || second == code) return code;
  return first ? first : second;
}
