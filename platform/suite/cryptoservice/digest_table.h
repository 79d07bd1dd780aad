// The suite's digest algorithms by digest id: their DigestInfo headers, digest sizes and hash
// objects, and who offers each. One table for the crypto service and the core library's digests.
#pragma once

#include <memory>
#include <span>

#include "platform/os/types.h"

namespace CryptoPP {
class HashTransformation;
}

namespace platform::digests {

// Who offers a digest: the crypto service qemSEMc, the core library's CqemDigest, or both.
inline constexpr BYTE kOfferedByService = 0x1;
inline constexpr BYTE kOfferedByCore = 0x2;

// One row. A digest with a PKCS#1 DigestInfo (RFC 8017 9.2 note 1) has the DER of DigestInfo up
// to and including the digest's OCTET STRING header in header, the OID's content octets at
// oidOffset (oidLength long) inside it, and its digest size; the others have a null header.
struct Digest {
  DWORD algorithmId;
  const BYTE* header;
  DWORD headerLength;
  DWORD digestLength;
  BYTE oidOffset;
  BYTE oidLength;
  BYTE offeredBy;
  std::unique_ptr<CryptoPP::HashTransformation> (*make)();  // a new hash object
};

// The row of a suite digest id, or null.
const Digest* Find(DWORD algorithmId) noexcept;

// The rows that carry a DigestInfo header, in the table's order.
std::span<const Digest> WithHeaders() noexcept;

// A new hash object for the id when offeredBy has one of the bits in offer; null otherwise.
// Throws std::bad_alloc.
std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD algorithmId, BYTE offer);

}  // namespace platform::digests
