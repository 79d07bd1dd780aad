// CqemDigest over the Crypto++ hash classes; one hash object per call.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "core/cms/digest.h"

#include <cryptopp/adler32.h>
#include <cryptopp/crc.h>
#include <cryptopp/md2.h>
#include <cryptopp/md4.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/sha.h>
#include <cryptopp/tiger.h>

#include <memory>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cms/digest_info.h"
#include "core/ident/suite_ids.h"

namespace {

// Hashes one whole input with the algorithm its id selects and, on request, puts the PKCS#1
// DigestInfo header in front. MakeHash gives CqemDigest a fresh object per call, so calls share no
// hash state, and HeaderOf decides which algorithms may carry a header. The answer is 1, or 0 when
// a step fails.
std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD algorithmId) {
  switch (algorithmId) {
    case kQemIdRipemd160: return std::make_unique<CryptoPP::RIPEMD160>();
    case kQemIdSha1: return std::make_unique<CryptoPP::SHA1>();
    case kQemIdMd2: return std::make_unique<CryptoPP::Weak::MD2>();
    case kQemIdMd4: return std::make_unique<CryptoPP::Weak::MD4>();
    case kQemIdMd5: return std::make_unique<CryptoPP::Weak::MD5>();
    case kQemIdSha256: return std::make_unique<CryptoPP::SHA256>();
    case kQemIdSha384: return std::make_unique<CryptoPP::SHA384>();
    case kQemIdSha512: return std::make_unique<CryptoPP::SHA512>();
    case kQemIdCrc32: return std::make_unique<CryptoPP::CRC32>();
    case kQemIdAdler32: return std::make_unique<CryptoPP::Adler32>();
    case kQemIdTiger: return std::make_unique<CryptoPP::Tiger>();
    case kQemIdRipemd128: return std::make_unique<CryptoPP::RIPEMD128>();
    case kQemIdRipemd256: return std::make_unique<CryptoPP::RIPEMD256>();
    case kQemIdRipemd320: return std::make_unique<CryptoPP::RIPEMD320>();
    default: return nullptr;  // SHA-224 included: this function never offered it
  }
}

// The headers CqemDigest offers: the PKCS#1 ones of its own algorithms.
const CqemDigestInfo* HeaderOf(DWORD algorithmId) noexcept {
  // The range test relies on the numeric order of the ids: one outside it gets no header, even if
  // CqemFindDigestInfo knows it.
  return (algorithmId >= kQemIdRipemd160 && algorithmId <= kQemIdSha512) ? CqemFindDigestInfo(algorithmId) : nullptr;
}

}  // namespace

DWORD CqemDigest(DWORD algorithmId, const CqemString& input, CqemString& out, bool withDigestInfo) noexcept {
  try {
    const std::unique_ptr<CryptoPP::HashTransformation> hash = MakeHash(algorithmId);
    if (!hash) return 0;
    const DWORD digestSize = hash->DigestSize();
    hash->Update(input.GetData(), input.GetLength());
    // Update has consumed the input by now, so input and out may be the same string.
    if (out.Allocate(digestSize) != 1) return 0;
    hash->Final(out.GetData());
    if (!withDigestInfo) return 1;
    const CqemDigestInfo* info = HeaderOf(algorithmId);
    // An algorithm without a header ends in 0 here, yet out already holds the plain digest.
    if (out.GetLength() != digestSize || !info) return 0;
    CqemString result;
    // Joined in a separate string, so a failed append leaves the plain digest in out. A 19-byte
    // SHA-256 header gives 19 + 32 = 51 bytes.
    if (result.SetBytes(info->header, info->headerLength) != 1 ||
        result.AppendBytes(out.GetData(), out.GetLength()) != 1) {
      return 0;
    }
    out.MoveFrom(result);
    return 1;
  } catch (...) {
    // The function is noexcept, so an exception leaving it would end the program.
    return qem::Caught(__func__, 0);
  }
}
