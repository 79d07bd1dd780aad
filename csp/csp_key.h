// CqemCspKey: a key handle of the provider. It stands for the card key of a container (with its
// certificate), a session key wrapped for the card key (SIMPLEBLOB, unwrapped once by
// CPDecrypt), or an imported RSA public key (its SubjectPublicKeyInfo). Private keys never leave
// the card.
#pragma once

#include <string>

#include "csp/csp_certificate.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/os/handles.h"

namespace csp {

class CqemCspKey final : public platform::HandleObject {
 public:
  ~CqemCspKey() override;

  std::string keyValue;  // wrapped key (big-endian), the session key, or a public key's SPKI
  CqemCspCertificate certificate;  // of a card key
  ALG_ID algId = 0;
  DWORD keySpec = 0;
  DWORD effectiveKeyLength = 0;
  DWORD blockLength = 0;
  DWORD keyLength = 0;  // bits; 0 until known
  DWORD permissions = 0;
  std::string iv = std::string(8, '\0');
  ALG_ID currentAlgId = 0;  // the present wrapping; algId once unwrapped
  std::string kernelAnswer;
};

}  // namespace csp
