// The worse of two result codes of certificate checks.
#include "core/revocation/status_code.h"

#include "platform/contract/verify_codes.h"

#include <initializer_list>

DWORD CqemWorseStatusCode(DWORD first, DWORD second) noexcept {
  for (const DWORD code : {QEM_E_VERIFY_CERTIFICATE_FAILED, QEM_E_VERIFY_NOT_VALID,
                           QEM_W_VERIFY_NOT_ESTABLISHED, QEM_S_VERIFY_VALID_NOTE})
    if (first == code || second == code) return code;
  return first ? first : second;
}
