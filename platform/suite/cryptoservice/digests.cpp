// Digests of the crypto service by suite digest id, their DigestInfo headers and hash OIDs.
#include "platform/suite/cryptoservice/internal/service.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md2.h>
#include <crypto++/md4.h>
#include <crypto++/md5.h>
#include <crypto++/ripemd.h>
#include <crypto++/sha.h>

#include <algorithm>
#include <iterator>

namespace qemsemc {

namespace {

struct DigestEntry {
  DWORD id;
  // DigestInfo header (RFC 8017 9.2 note 1), its length, and where the OID content lies in it.
  BYTE header[19];
  BYTE headerLength;
  BYTE oidOffset;
  BYTE oidLength;
};

const DigestEntry kDigests[] = {
    {1213, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10}, 18, 6, 8},
    {1214, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10}, 18, 6, 8},
    {1215, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10}, 18, 6, 8},
    {1211, {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x24, 0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14}, 15, 6, 5},
    {1212, {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14}, 15, 6, 5},
    {1246, {0x30, 0x2D, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1C}, 19, 6, 9},
    {1216, {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20}, 19, 6, 9},
    {1217, {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30}, 19, 6, 9},
    {1218, {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40}, 19, 6, 9},
};

const DigestEntry* Find(DWORD id) {
  for (const DigestEntry& entry : kDigests) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD digestId) {
  switch (digestId) {
    case 1211: return std::make_unique<CryptoPP::RIPEMD160>();
    case 1212: return std::make_unique<CryptoPP::SHA1>();
    case 1213: return std::make_unique<CryptoPP::Weak::MD2>();
    case 1214: return std::make_unique<CryptoPP::Weak::MD4>();
    case 1215: return std::make_unique<CryptoPP::Weak::MD5>();
    case 1216: return std::make_unique<CryptoPP::SHA256>();
    case 1217: return std::make_unique<CryptoPP::SHA384>();
    case 1218: return std::make_unique<CryptoPP::SHA512>();
    case 1246: return std::make_unique<CryptoPP::SHA224>();
    default: return nullptr;
  }
}

Bytes Digest(DWORD digestId, const BYTE* data, std::size_t n) {
  const auto hash = MakeHash(digestId);
  if (!hash) Refuse(kBadInput);
  Bytes digest(hash->DigestSize());
  hash->Update(data, n);
  hash->Final(digest.data());
  return digest;
}

Bytes DigestInfoHeader(DWORD digestId) {
  const DigestEntry* entry = Find(digestId);
  if (!entry) return {};
  return Bytes(entry->header, entry->header + entry->headerLength);
}

DWORD DigestIdOfOid(const Bytes& oidContent) {
  for (const DigestEntry& entry : kDigests) {
    const BYTE* oid = entry.header + entry.oidOffset;
    if (oidContent.size() == entry.oidLength && std::equal(oidContent.begin(), oidContent.end(), oid)) {
      return entry.id;
    }
  }
  return 0;
}

}  // namespace qemsemc
