// The hash factory on Crypto++.
#include "tender/libs/ver/hash_factory.h"

#include <map>
#include <memory>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md2.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/sha.h>

#include "tender/libs/util/ref_counted.h"

namespace pelmo {
namespace {

struct HashHolder final : CountedAllocation {
  std::unique_ptr<CryptoPP::HashTransformation> hash;
  const char* name = "";
  uint8_t strong = 0;
  unsigned block = 0;
};

HashHolder* held(void* h) {
  auto* holder = static_cast<HashHolder*>(h);
  return holder && holder->hash ? holder : nullptr;
}

int isStrong(void* h) { return held(h) ? held(h)->strong : 0; }
unsigned digestSize(void* h) { return held(h) ? held(h)->hash->DigestSize() : 0; }
unsigned blockSize(void* h) {
  return held(h) ? held(h)->block : 0;
}
const char* name(void* h) { return held(h) ? held(h)->name : ""; }
void restart(void* h) {
  if (held(h)) held(h)->hash->Restart();
}
void update(void* h, const void* data, unsigned length) {
  if (held(h) && data && length) held(h)->hash->Update(static_cast<const CryptoPP::byte*>(data), length);
}
void finalDigest(void* h, void* digest) {
  if (held(h) && digest) held(h)->hash->Final(static_cast<CryptoPP::byte*>(digest));
}
void release(void* h) { delete static_cast<HashHolder*>(h); }

const HashFunctions kTable = {&isStrong, &digestSize, &blockSize, &name, &restart, &update, &finalDigest, &release};

using Factory = HashHandle (*)();

template <class H>
HashHandle make(const char* n, uint8_t strong, unsigned block) {
  auto* holder = PELMO_NEW HashHolder;
  holder->hash = std::make_unique<H>();
  holder->name = n;
  holder->strong = strong;
  holder->block = block;
  return {holder, &kTable};
}

HashHandle sha1() { return make<CryptoPP::SHA1>("SHA", 1, 64); }
HashHandle sha224() { return make<CryptoPP::SHA224>("SHA224", 1, 64); }
HashHandle sha256() { return make<CryptoPP::SHA256>("SHA256", 1, 64); }
HashHandle sha384() { return make<CryptoPP::SHA384>("SHA384", 1, 128); }
HashHandle sha512() { return make<CryptoPP::SHA512>("SHA512", 1, 128); }
HashHandle ripemd160() { return make<CryptoPP::RIPEMD160>("RIPEMD160", 1, 64); }
HashHandle md5() { return make<CryptoPP::Weak::MD5>("MD5", 0, 64); }
HashHandle md2() { return make<CryptoPP::Weak::MD2>("MD2", 0, 1); }

const std::map<OIDVector, Factory>& table() {
  static const std::map<OIDVector, Factory> kFactories = [] {
    std::map<OIDVector, Factory> m;
    const std::pair<const char*, Factory> rows[] = {
        {"1.3.14.3.2.18", sha1},           {"1.3.14.3.2.26", sha1},
        {"2.16.840.1.101.3.4.2.1", sha256}, {"2.16.840.1.101.3.4.2.2", sha384},
        {"2.16.840.1.101.3.4.2.3", sha512}, {"1.3.14.3.2.29", sha1},
        {"2.16.840.1.113719.1.2.8.82", sha1}, {"1.2.840.113549.1.1.5", sha1},
        {"1.2.840.113549.1.12.1.3", sha1}, {"1.2.840.113549.1.12.1.6", sha1},
        {"1.3.36.3.2.1", ripemd160},       {"1.3.36.3.3.1.2", ripemd160},
        {"0.2.262.1.10.1.3.8", ripemd160}, {"1.3.14.3.2.3", md5},
        {"1.2.840.113549.1.1.4", md5},     {"1.2.840.113549.2.5", md5},
        {"1.2.840.113549.2.2", md2},
        // The digest that sha224WithRSAEncryption maps to (signatureDigestOid).
        {"2.16.840.1.101.3.4.2.4", sha224},
    };
    for (const auto& [dotted, f] : rows) m.emplace(OIDVector::fromDotted(dotted), f);
    return m;
  }();
  return kFactories;
}

}  // namespace

HashHandle createHash(const OIDVector& oid) {
  const auto it = table().find(oid);
  if (it == table().end()) return {nullptr, nullptr};
  return it->second();
}

HashHandle createHash(PelmoOid_C oid) { return createHash(OIDVector(oid.components, oid.count)); }

}  // namespace pelmo
