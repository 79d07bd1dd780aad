// CqemDigest over the Crypto++ hash classes; one hash object per call.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "core/crypto/digest.h"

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
#include "core/base/result_codes.h"
#include "core/crypto/digest_info.h"

namespace {

std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD algorithmId) {
  switch (algorithmId) {
    case 1211: return std::make_unique<CryptoPP::RIPEMD160>();
    case 1212: return std::make_unique<CryptoPP::SHA1>();
    case 1213: return std::make_unique<CryptoPP::Weak::MD2>();
    case 1214: return std::make_unique<CryptoPP::Weak::MD4>();
    case 1215: return std::make_unique<CryptoPP::Weak::MD5>();
    case 1216: return std::make_unique<CryptoPP::SHA256>();
    case 1217: return std::make_unique<CryptoPP::SHA384>();
    case 1218: return std::make_unique<CryptoPP::SHA512>();
    case 1219: return std::make_unique<CryptoPP::CRC32>();
    case 1220: return std::make_unique<CryptoPP::Adler32>();
    case 1221: return std::make_unique<CryptoPP::Tiger>();
    case 1226: return std::make_unique<CryptoPP::RIPEMD128>();
    case 1227: return std::make_unique<CryptoPP::RIPEMD256>();
    case 1228: return std::make_unique<CryptoPP::RIPEMD320>();
    default: return nullptr;  // SHA-224 included: this function never offered it
  }
}

// The headers CqemDigest offers: the PKCS#1 ones of its own algorithms.
const CqemDigestInfo* HeaderOf(DWORD algorithmId) noexcept {
  return (algorithmId >= 1211 && algorithmId <= 1218) ? CqemFindDigestInfo(algorithmId) : nullptr;
}

}  // namespace

DWORD CqemDigest(DWORD algorithmId, const CqemString& input, CqemString& out, bool withDigestInfo) noexcept {
  try {
    const std::unique_ptr<CryptoPP::HashTransformation> hash = MakeHash(algorithmId);
    if (!hash) return 0;
    const DWORD digestSize = hash->DigestSize();
    hash->Update(input.GetData(), input.GetLength());
    if (out.Allocate(digestSize) != 1) return 0;
    hash->Final(out.GetData());
    if (!withDigestInfo) return 1;
    const CqemDigestInfo* info = HeaderOf(algorithmId);
    if (out.GetLength() != digestSize || !info) return 0;
    CqemString result;
    if (result.SetBytes(info->header, info->headerLength) != 1 ||
        result.AppendBytes(out.GetData(), out.GetLength()) != 1) {
      return 0;
    }
    out.MoveFrom(result);
    return 1;
  } catch (...) {
    return 0;
  }
}
