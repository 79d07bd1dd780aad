// CqemDigest over the Crypto++ hash classes of the suite's digest table; one hash object per call.
#include "core/crypto/digest.h"

#include <cryptopp/cryptlib.h>

#include <memory>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/crypto/digest_info.h"
#include "platform/suite/cryptoservice/digest_table.h"

namespace {

// The headers CqemDigest offers: the PKCS#1 ones of its own algorithms.
const CqemDigestInfo* HeaderOf(DWORD algorithmId) noexcept {
  const CqemDigestInfo* info = CqemFindDigestInfo(algorithmId);
  // A row that exists but is not marked for the core gives null too, so a digest another user of
  // the table offers gets no header here.
  return info && (info->offeredBy & platform::digests::kOfferedByCore) ? info : nullptr;
}

}  // namespace

DWORD CqemDigest(DWORD algorithmId, const CqemString& input, CqemString& out,
                 bool withDigestInfo) noexcept {
  try {
    // Null both for an unknown id and for one the core does not offer.
    const std::unique_ptr<CryptoPP::HashTransformation> hash =
        platform::digests::MakeHash(algorithmId, platform::digests::kOfferedByCore);
    if (!hash) return 0;
    const DWORD digestSize = hash->DigestSize();
    // The input is consumed before out is resized, so input and out may be the same string.
    hash->Update(input.GetData(), input.GetLength());
    if (out.Allocate(digestSize) != 1) return 0;
    hash->Final(out.GetData());
    if (!withDigestInfo) return 1;
    const CqemDigestInfo* info = HeaderOf(algorithmId);
    if (out.GetLength() != digestSize || !info) return 0;
    CqemString result;
    // Joined in a separate string, so a failed append leaves the bare digest in out; SHA-1 gives
    // 15 + 20 = 35 bytes.
    if (result.SetBytes(info->header, info->headerLength) != 1 ||
        result.AppendBytes(out.GetData(), out.GetLength()) != 1) {
      return 0;
    }
    out.MoveFrom(result);
    return 1;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}
