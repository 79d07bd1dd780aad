// The result code of a certificate's result word.
#include "core/cert/certificate.h"

#include "platform/contract/verify_codes.h"

DWORD CqemCertificate::GetStatusCode() const noexcept {
  // The order of the tests sets the precedence, not the bit values: 0x08000000 is tested before
  // 0x20000000, so a word with both gives QEM_E_VERIFY_NOT_VALID.
  const DWORD word = m_dwResultWord;
  if (word & 0x80000000u) return QEM_E_VERIFY_CERTIFICATE_FAILED;
  if (word & 0x08000000u) return QEM_E_VERIFY_NOT_VALID;
  if (word & 0x20000000u) return QEM_W_VERIFY_NOT_ESTABLISHED;
  if (word & 0x10000000u) return QEM_S_VERIFY_VALID_NOTE;
  return QEM_S_VERIFY_VALID;
}
