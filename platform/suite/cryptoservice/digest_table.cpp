// The digest table: DigestInfo headers, digest sizes and Crypto++ hash objects by digest id.
#include "platform/suite/cryptoservice/digest_table.h"

// Crypto++ names the Weak namespace used in the table below only when this macro is set, so it has
// to stand before the md2, md4 and md5 headers.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/adler32.h>
#include <crypto++/crc.h>
#include <crypto++/md2.h>
#include <crypto++/md4.h>
#include <crypto++/md5.h>
#include <crypto++/ripemd.h>
#include <crypto++/sha.h>
#include <crypto++/tiger.h>

#include <iterator>

namespace platform::digests {

namespace {

// Each header array ends where the digest itself begins, so header and digest laid end to end give
// the whole DigestInfo: 18 + 16 = 34 bytes for MD2, 19 + 32 = 51 for SHA-256.
constexpr BYTE kMd2[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                         0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
constexpr BYTE kMd4[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                         0x86, 0xF7, 0x0D, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10};
constexpr BYTE kMd5[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                         0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr BYTE kRipemd160[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x24,
                               0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                          0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kSha224[] = {0x30, 0x2D, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1C};
constexpr BYTE kSha256[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr BYTE kSha384[] = {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr BYTE kSha512[] = {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

// The offers are bits, 0x1 | 0x2 = 0x3, so a shared row passes the & test in MakeHash for either
// caller.
constexpr BYTE kBoth = kOfferedByService | kOfferedByCore;

// Gives the hash constructors one common signature, so a row can hold a plain function pointer.
// The caller owns the object and deletes it through the base class.
template <class Hash>
std::unique_ptr<CryptoPP::HashTransformation> Make() {
  return std::make_unique<Hash>();
}

// The rows with a header first, in the order the service has always matched OIDs in. SHA-224
// is the service's only (CqemDigest never offered it); the checksums, Tiger and the other
// RIPEMD lengths are CqemDigest's only.
constexpr Digest kTable[] = {
    {1213, kMd2, sizeof kMd2, 16, 6, 8, kBoth, &Make<CryptoPP::Weak::MD2>},
    {1214, kMd4, sizeof kMd4, 16, 6, 8, kBoth, &Make<CryptoPP::Weak::MD4>},
    {1215, kMd5, sizeof kMd5, 16, 6, 8, kBoth, &Make<CryptoPP::Weak::MD5>},
    {1211, kRipemd160, sizeof kRipemd160, 20, 6, 5, kBoth, &Make<CryptoPP::RIPEMD160>},
    {1212, kSha1, sizeof kSha1, 20, 6, 5, kBoth, &Make<CryptoPP::SHA1>},
    {1246, kSha224, sizeof kSha224, 28, 6, 9, kOfferedByService, &Make<CryptoPP::SHA224>},
    {1216, kSha256, sizeof kSha256, 32, 6, 9, kBoth, &Make<CryptoPP::SHA256>},
    {1217, kSha384, sizeof kSha384, 48, 6, 9, kBoth, &Make<CryptoPP::SHA384>},
    {1218, kSha512, sizeof kSha512, 64, 6, 9, kBoth, &Make<CryptoPP::SHA512>},
    {1219, nullptr, 0, 4, 0, 0, kOfferedByCore, &Make<CryptoPP::CRC32>},
    {1220, nullptr, 0, 4, 0, 0, kOfferedByCore, &Make<CryptoPP::Adler32>},
    {1221, nullptr, 0, 24, 0, 0, kOfferedByCore, &Make<CryptoPP::Tiger>},
    {1226, nullptr, 0, 16, 0, 0, kOfferedByCore, &Make<CryptoPP::RIPEMD128>},
    {1227, nullptr, 0, 32, 0, 0, kOfferedByCore, &Make<CryptoPP::RIPEMD256>},
    {1228, nullptr, 0, 40, 0, 0, kOfferedByCore, &Make<CryptoPP::RIPEMD320>},
};
// The length of the span WithHeaders hands out. Adding or removing a row with a header means
// changing this count too; the static_assert below stops the build otherwise.
constexpr std::size_t kWithHeaders = 9;

// Checks both directions for each row: row 8 (SHA-512) must have a header because 8 < 9, and row 9
// (CRC32) must have none.
constexpr bool HeadersComeFirst() {
  for (std::size_t i = 0; i < std::size(kTable); ++i)
    if ((kTable[i].header != nullptr) != (i < kWithHeaders)) return false;
  return true;
}
static_assert(HeadersComeFirst(), "the rows with a DigestInfo header come first");

}  // namespace

// Looks at the id only and ignores offeredBy, so a caller that serves one side has to test that
// bit itself. The pointer leads into the static table and stays valid for the whole run.
const Digest* Find(DWORD algorithmId) noexcept {
  for (const Digest& row : kTable) {
    if (row.algorithmId == algorithmId) return &row;
  }
  return nullptr;
}

// Each row in this span has a non-null header, which lets DigestIdOfOid add oidOffset to it
// without a check.
std::span<const Digest> WithHeaders() noexcept { return std::span(kTable, kWithHeaders); }

std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD algorithmId, BYTE offer) {
  const Digest* row = Find(algorithmId);
  // An id that exists but is not offered looks the same as an unknown one: 1219 (CRC32) asked for
  // with kOfferedByService gives 0x2 & 0x1 = 0, hence null.
  if (!row || !(row->offeredBy & offer)) return nullptr;
  return row->make();
}

}  // namespace platform::digests
