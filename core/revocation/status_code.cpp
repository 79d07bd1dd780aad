// The worse of two result codes of certificate checks.
#include "core/revocation/status_code.h"

#include <initializer_list>

DWORD CqemWorseStatusCode(DWORD first, DWORD second) noexcept {
  for (const DWORD code :
       {kQemCertInvalid, kQemCertNoAnchor, kQemCertNotEstablished, kQemCertOldList})
    if (first == code || second == code) return code;
  return first ? first : second;
}
