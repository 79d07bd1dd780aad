// The digest names the digest jobs take (QEMJOB_NP_ALGDIGEST) and their suite ids, and the
// digests the signers make signatures with.
#pragma once

#include "core/base/byte_string.h"
#include "core/ident/suite_ids.h"
#include "platform/os/types.h"

// The suite digest id of a name, compared without regard to case: "SHA1" 1212, "SHA224" 1246,
// "SHA256" 1216, "SHA384" 1217, "SHA512" 1218, "RIPEMD160" 1211, "MD5" 1215; an empty name is
// "SHA256". 0x21000001 with the id, or 0xE100FFF0 (id 0) for any other name.
DWORD CqemGetDigestAlgorithm(const CqemString& name, DWORD& id) noexcept;

// Whether the signers sign with this digest (suite id) as it is: RIPEMD-160, SHA-1, SHA-224,
// SHA-256, SHA-384 or SHA-512. Any other one, none (0 or -1), MD5 and MD2 included, gives way
// to SHA-256.
constexpr bool CqemIsSigningDigest(LONG id) noexcept {
  switch (id) {
    case kQemIdRipemd160:
    case kQemIdSha1:
    case kQemIdSha224:
    case kQemIdSha256:
    case kQemIdSha384:
    case kQemIdSha512:
      return true;
    default:
      return false;
  }
}
