// Digests of the crypto service by suite digest id, their DigestInfo headers and hash OIDs, from
// the suite's digest table.
#include "platform/suite/cryptoservice/internal/service.h"

#include "platform/suite/cryptoservice/digest_table.h"

#include <crypto++/cryptlib.h>

#include <algorithm>

namespace qemsemc {

// Fixes the offer to the service's bit, so the checksums and Tiger come back null here although
// the table can make them.
std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD digestId) {
  return platform::digests::MakeHash(digestId, platform::digests::kOfferedByService);
}

Bytes Digest(DWORD digestId, const BYTE* data, std::size_t n) {
  const auto hash = MakeHash(digestId);
  if (!hash) Refuse(QEM_E_INVALID_PARAMETER);
  // Final writes DigestSize() bytes, so the buffer must have that size before the call.
  Bytes digest(hash->DigestSize());
  hash->Update(data, n);
  hash->Final(digest.data());
  return digest;
}

Bytes DigestInfoHeader(DWORD digestId) {
  const platform::digests::Digest* entry = platform::digests::Find(digestId);
  // Unknown ids and ids the service does not offer both end as an empty header, which
  // VerifyRsaPkcs1 turns into a refusal.
  if (!entry || !entry->header || !(entry->offeredBy & platform::digests::kOfferedByService))
    return {};
  return Bytes(entry->header, entry->header + entry->headerLength);
}

DWORD DigestIdOfOid(const Bytes& oidContent) {
  for (const platform::digests::Digest& entry : platform::digests::WithHeaders()) {
    if (!(entry.offeredBy & platform::digests::kOfferedByService)) continue;
    const BYTE* oid = entry.header + entry.oidOffset;
    // The length is compared first, so std::equal cannot run past the OID inside the header.
    if (oidContent.size() == entry.oidLength &&
        std::equal(oidContent.begin(), oidContent.end(), oid)) {
      return entry.algorithmId;
    }
  }
  // Zero can mean unknown because no row of the table has the id 0.
  return 0;
}

}  // namespace qemsemc
