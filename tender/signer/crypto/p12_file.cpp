/*
 * Reads a PKCS#12 image in two stages and opens its encrypted parts with a password. parse walks
 * the outer structure, keeps the safe's bytes and the MAC values, then runs SafeTree over those
 * bytes; its hooks sort what they meet into a P12Collector, from which parse fills the key, the
 * encrypted-data record and the plain certificates. decryptKey and certificates work on these
 * stored members, so parse must have returned true first. decrypt takes its cipher key and IV from
 * pkcs12DeriveKey, macMatches its HMAC key, each with a different ID.
 */
#include "tender/signer/crypto/p12_file.h"

#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "tender/libs/cip/cipher.h"

#include "tender/libs/util/input.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/crypto/pkcs7_trees.h"

// Declared by hand with C linkage: the linker does not compare parameter types, so both lines must
// be kept equal to the definitions.
extern "C" HashHandle pelmoCreateHash(PelmoOid_C oid);
extern "C" CipherHandle pelmoCreateCipher(PelmoOid_C algorithm, int direction);

namespace tenmark {

using namespace pelmo::ASNBuild;
using pelmo::ASNTag;
using pelmo::ByteString;
using pelmo::RefPtr;

namespace {

constexpr const char* kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
constexpr const char* kCertBag = "1.2.840.113549.1.12.10.1.3";
constexpr const char* kEncryptedData = "1.2.840.113549.1.7.6";
constexpr const char* kData = "1.2.840.113549.1.7.1";
constexpr unsigned kMaxDerivationInput = 5000;
// Far above what any writer uses (openssl: 2,048); a count from a hostile file must not keep the
// reader hashing for hours.
constexpr long kMaxIterations = 1000000;
// Plain data contents inside plain data contents: deeper nesting is not followed (each level
// would be one more reader on the stack).
constexpr int kMaxDataNesting = 8;
constexpr unsigned kKeyLength = 24;
constexpr unsigned kCertificateKeyLength = 5;
constexpr unsigned kIvLength = 8;
// The ID fills the first hash block of the derivation, so one password, salt and count give
// unrelated bytes for key, IV and MAC.
constexpr unsigned char kKeyId = 1, kIvId = 2, kMacId = 3;

// Looks up by the address of the text, not its characters, so callers pass the named constants.
// The reference points into the vector: use it before a later call adds an entry and may move the
// others.
const OIDVector& oid(const char* dotted) {
  static thread_local std::vector<std::pair<const char*, OIDVector>> cache;
  for (const auto& [text, value] : cache)
    if (text == dotted) return value;
  cache.emplace_back(dotted, OIDVector::fromDotted(dotted));
  return cache.back().second;
}

PelmoOid_C cOid(const OIDVector& o) { return {o.components(), o.size()}; }

// The tree of the authenticated safe and of every safe contents: SEQUENCE OF ContentInfo
// whose content (or bag value) is chosen by the type.
class SafeTree {
 public:
  // The hooks capture this and the tree keeps them, so the object must stay where it was built,
  // and the collector must outlive it.
  SafeTree(const char* label, P12Collector& collector) : m_collector(collector) {
    TreeHooks hooks;
    // Only these two types open a record. The hooks for algorithm, salt, count and encrypted bytes
    // write to the newest record, which works because the type comes before its contents in the
    // encoding; with no record yet they do nothing.
    hooks.contentType = [this](const ASNItem& i) {
      OIDVector type;
      if (i.readOID(type) && (type == oid(kShroudedKeyBag) || type == oid(kEncryptedData))) {
        m_collector.records.emplace_back();
        m_collector.records.back().type = type;
      }
    };
    hooks.algorithm = [this](const ASNItem& i) {
      if (P12Record* r = m_collector.newest()) i.readOID(r->algorithm);
    };
    hooks.salt = [this](const ASNItem& i) {
      if (P12Record* r = m_collector.newest()) r->salt = valueOf(i);
    };
    hooks.iterations = [this](const ASNItem& i) {
      if (P12Record* r = m_collector.newest()) i.readInteger(r->iterations);
    };
    hooks.encrypted = [this](const ASNItem& i) {
      if (P12Record* r = m_collector.newest()) r->encrypted = valueOf(i);
    };
    hooks.certData = [this](const ASNItem& i) { m_collector.certificates.push_back(valueOf(i)); };
    // Plain data holds another safe contents, read by the same tree into the same collector. The
    // counter lets eight reads nest inside the first; data met in the eighth is skipped.
    hooks.data = [this](const ASNItem& i) {
      if (m_depth >= kMaxDataNesting) return;
      ++m_depth;
      read(valueOf(i));
      --m_depth;
    };

    // The builder ends with the constructor, while its items stay in m_schema for the later reads.
    ContentInfoBuilder info(m_schema, hooks);
    info.registerContent(kEncryptedData, EncryptedDataBuilder::build(m_schema, hooks));
    info.registerContent("1.2.840.113549.1.7.3", EnvelopedDataBuilder::build(m_schema, hooks));
    info.registerContent("1.2.840.113549.1.7.2", SignedDataBuilder::build(m_schema, hooks, info));
    auto& data = m_schema.make<OctetString>();
    data.optional();
    // Copies the hook, since the TreeHooks object is gone by the time anything is read.
    data.onRead([hook = hooks.data](const ASNItem& i) { hook(i); });
    info.registerContent(kData, data, true);
    info.registerContent(kShroudedKeyBag, shroudedKeyBag(hooks));
    info.registerContent(kCertBag, certBag(hooks));
    // One element serves both levels: a ContentInfo and a safe bag each start with an OID and a
    // [0] value, and the OID picks the reader.
    auto& element = info.makeContentInfo();
    element.repeating();
    m_root = &m_schema.make<Sequence>(ASNTag::universal(16), label);
    m_root->setFirstChild(&element);
  }

  bool read(const ByteString& bytes) {
    if (bytes.empty()) return false;
    RefPtr<pelmo::MemoryInput> in(PELMO_NEW pelmo::MemoryInput(bytes));
    return readDocument(*in, m_root, nullptr);
  }

 private:
  // Its algorithm, salt, count and key octets land in the record that the bag's type has just
  // opened.
  Item& shroudedKeyBag(const TreeHooks& hooks) {
    auto& bag = m_schema.make<Sequence>(ASNTag::universal(16), "ShroudedKeyBag");
    auto& key = m_schema.make<OctetString>();
    key.onRead([hook = hooks.encrypted](const ASNItem& i) { hook(i); });
    bag.children({&algorithmIdentifierItem(m_schema, "AlgorithmIdentifier", hooks, true), &key});
    return bag;
  }
  Item& certBag(const TreeHooks& hooks) {
    auto& bag = m_schema.make<Sequence>(ASNTag::universal(16), "CertBag");
    auto& type = m_schema.make<OID>();
    type.named("OID");
    auto& data = m_schema.make<OctetString>();
    data.named("CertData").onRead([hook = hooks.certData](const ASNItem& i) { hook(i); });
    bag.children({&type, &m_schema.make<Explicit>(&data, 0)});
    return bag;
  }

  Schema m_schema;
  P12Collector& m_collector;
  Item* m_root = nullptr;
  int m_depth = 0;
};

// Valid padding: 1 to 8 bytes, all of the value of their count.
bool dropPadding(ByteString& bytes) {
  if (bytes.empty()) return false;
  const unsigned n = bytes[bytes.size() - 1];
  // The size test keeps the subtraction below from wrapping round.
  if (n == 0 || n > kIvLength || n > bytes.size()) return false;
  for (std::size_t i = bytes.size() - n; i < bytes.size(); ++i)
    if (bytes[i] != n) return false;
  bytes.resize(bytes.size() - n);
  return true;
}

// Repeats block until out has total bytes and cuts the last copy: 20 bytes filled to 64 are three
// copies and 4 bytes more. An empty block must return at once, or the loop would not end.
void append(ByteString& out, const ByteString& block, std::size_t total) {
  if (block.empty()) return;
  while (out.size() < total) out.appendBytes(block.data(), std::min(block.size(), total - out.size()));
}

// Next multiple of v: 22 with v = 64 gives 64, 65 gives 128, 0 stays 0. v must not be 0.
std::size_t roundUp(std::size_t n, std::size_t v) { return (n + v - 1) / v * v; }

}  // namespace

// Example: "ab" gives 00 61 00 62 00 00, six bytes. Null counts as the empty password.
ByteString pkcs12PasswordBytes(const char* password) {
  ByteString out;
  if (!password || !*password) return out;
  for (const char* p = password; *p; ++p) {
    const unsigned char pair[2] = {0, static_cast<unsigned char>(*p)};
    out.appendBytes(pair, 2);
  }
  const unsigned char end[2] = {0, 0};
  out.appendBytes(end, 2);
  return out;
}

// Hashes an ID block followed by the repeated salt and password, rehashes the digest for the
// iteration count, and takes bytes from the result. When more are needed, it changes the salt and
// password blocks by that result and starts another pass.
bool pkcs12DeriveKey(ByteString& out, const ByteString& passwordBytes, const P12Record& record, unsigned char id,
                     unsigned length) {
  out.clear();
  // For the MAC the algorithm is a digest OID, for encryption the OID of the password scheme; both
  // go to the same lookup.
  const HashHandle hash = pelmoCreateHash(cOid(record.algorithm));
  if (!hash.functions) return false;
  // Releases the hash on every return below; declared only after the null check, because it calls
  // through functions.
  struct Release {
    HashHandle h;
    ~Release() { h.functions->release(h.holder); }
  } release{hash};
  const unsigned u = hash.functions->digestSize(hash.holder);
  const unsigned v = hash.functions->blockSize(hash.holder);
  // A block size of 0 would divide by zero in roundUp; a digest size of 0 would keep the output
  // loop running forever.
  if (u == 0 || v == 0) return false;
  // With 64-byte blocks, an 8-byte salt and a 6-byte password take 64 bytes each, 128 together. An
  // empty one takes none.
  const std::size_t sLength = roundUp(record.salt.size(), v), pLength = roundUp(passwordBytes.size(), v);
  if (sLength + pLength > kMaxDerivationInput) return false;
  ByteString d;
  d.resize(v);
  std::fill(d.data(), d.data() + v, id);
  ByteString i;
  append(i, record.salt, sLength);
  ByteString p;
  append(p, passwordBytes, pLength);
  i.appendBytes(p.data(), p.size());
  if (record.iterations > kMaxIterations) return false;
  // An absent count is 0 and, like a negative one, means one round. The limit above is tested
  // first so that the conversion to long fits.
  const unsigned long rounds = record.iterations > 1 ? record.iterations.ConvertToLong() : 1;
  ByteString a;
  a.resize(u);
  // For 24 bytes from a 20-byte digest, the first pass gives 20 and the second 4.
  while (out.size() < length) {
    hash.functions->restart(hash.holder);
    hash.functions->update(hash.holder, d.data(), v);
    hash.functions->update(hash.holder, i.data(), static_cast<unsigned>(i.size()));
    hash.functions->final(hash.holder, a.data());
    // Starts at 1, since the hash over the ID, salt and password was the first round.
    for (unsigned long r = 1; r < rounds; ++r) {
      hash.functions->restart(hash.holder);
      hash.functions->update(hash.holder, a.data(), u);
      hash.functions->final(hash.holder, a.data());
    }
    out.appendBytes(a.data(), std::min<std::size_t>(u, length - out.size()));
    if (out.size() >= length) break;
    ByteString b;
    append(b, a, v);
    // Adds b + 1 to each v-byte block as a big-endian number, dropping the carry out of the block.
    // Example: a block ending 00 FF with b ending 00 01 gives FF + 01 + 1 = 101 hex, so 01 carry
    // 1, then 00 + 00 + 1: it ends 01 01.
    for (std::size_t block = 0; block < i.size(); block += v) {
      unsigned carry = 1;
      for (std::size_t k = v; k-- > 0;) {
        const unsigned sum = i[block + k] + b[k] + carry;
        i[block + k] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
      }
    }
  }
  return true;
}

// The read handlers write straight into the members, so after false these may hold part of an
// image. Each call starts from an empty object.
bool P12File::parse(const ByteString& image) {
  try {
    *this = P12File();
    Schema s;
    TreeHooks none;
    auto& root = s.make<Sequence>(ASNTag::universal(16), "P12");
    auto& version = s.make<Integer>();
    version.named("Version");
    auto& authSafe = s.make<Sequence>(ASNTag::universal(16), "AuthSafe");
    auto& type = s.make<OID>();
    type.named("ContentType");
    auto& data = s.make<OctetString>();
    data.named("Data").onRead([this](const ASNItem& i) { m_authSafe = valueOf(i); });
    authSafe.children({&type, &s.make<Explicit>(&data, 0)});
    auto& macData = s.make<Sequence>(ASNTag::universal(16), "MacData");
    auto& digestInfo = s.make<Sequence>(ASNTag::universal(16), "DigestInfo");
    auto& algorithm = s.make<Sequence>(ASNTag::universal(16), "AlgorithmIdentifier");
    auto& algorithmOid = s.make<OID>();
    algorithmOid.named("Oid").onRead([this](const ASNItem& i) { i.readOID(m_macAlgorithm); });
    auto& parameters = s.make<Null>();
    parameters.optional();
    algorithm.children({&algorithmOid, &parameters});
    auto& hash = s.make<OctetString>();
    hash.named("Hash").onRead([this](const ASNItem& i) { m_mac = valueOf(i); });
    digestInfo.children({&algorithm, &hash});
    auto& salt = s.make<OctetString>();
    salt.named("Salt").onRead([this](const ASNItem& i) { m_macSalt = valueOf(i); });
    auto& iterations = s.make<Integer>();
    // When the count is absent, m_macIterations stays 0, which the derivation takes as one round.
    iterations.named("Iterations").optional().onRead([this](const ASNItem& i) { i.readInteger(m_macIterations); });
    macData.children({&digestInfo, &salt, &iterations});
    root.children({&version, &authSafe, &macData});
    RefPtr<pelmo::MemoryInput> in(PELMO_NEW pelmo::MemoryInput(image));
    // A tree that matches is not enough: the safe and the MAC must also have content.
    if (!readDocument(*in, &root, nullptr) || m_authSafe.empty() || m_mac.empty()) return false;

    P12Collector collector;
    SafeTree("P12Auth", collector).read(m_authSafe);  // what was collected counts
    // If several records of one kind were collected, the last one is kept.
    for (P12Record& r : collector.records) {
      if (r.type == oid(kShroudedKeyBag)) {
        m_key = std::move(r);
        m_hasKey = true;
      } else {
        m_encryptedData = std::move(r);
        m_hasEncryptedData = true;
      }
    }
    m_plainCertificates = std::move(collector.certificates);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stdout, "P12File::parse : %s\n", e.what());
    return false;
  }
}

// Treats the MAC values as a record, so the derivation is shared with decryption.
bool P12File::macMatches(const char* password) const {
  P12Record macKey;
  macKey.algorithm = m_macAlgorithm;
  macKey.salt = m_macSalt;
  macKey.iterations = m_macIterations;
  const ByteString passwordBytes = pkcs12PasswordBytes(password);
  // Generic over the HMAC type: its digest size sets both the key length and the accepted MAC
  // length, 20 bytes for SHA-1 and 32 for SHA-256.
  auto check = [&](auto hmac) {
    ByteString key;
    if (!pkcs12DeriveKey(key, passwordBytes, macKey, kMacId, decltype(hmac)::DIGESTSIZE)) return false;
    hmac.SetKey(key.data(), key.size());
    hmac.Update(m_authSafe.data(), m_authSafe.size());
    // Verify reads a full digest from the pointer, so a MAC of another length must be refused
    // before it.
    if (m_mac.size() != decltype(hmac)::DIGESTSIZE) return false;
    return hmac.Verify(m_mac.data());
  };
  if (m_macAlgorithm == OIDVector::fromDotted("1.3.14.3.2.26")) return check(CryptoPP::HMAC<CryptoPP::SHA1>());
  if (m_macAlgorithm == OIDVector::fromDotted("2.16.840.1.101.3.4.2.1")) return check(CryptoPP::HMAC<CryptoPP::SHA256>());
  return false;
}

// Works in place on a copy of the ciphertext. After false, out may hold ciphertext or badly
// decrypted bytes and must not be used.
bool P12File::decrypt(const P12Record& record, const char* password, unsigned keyLength, ByteString& out) const {
  out = record.encrypted;
  const ByteString passwordBytes = pkcs12PasswordBytes(password);
  ByteString key, iv;
  if (!pkcs12DeriveKey(key, passwordBytes, record, kKeyId, keyLength) ||
      !pkcs12DeriveKey(iv, passwordBytes, record, kIvId, kIvLength))
    return false;
  const CipherHandle cipher = pelmoCreateCipher(cOid(record.algorithm), 1);
  if (!cipher.functions) return false;
  bool ok = false;
  if (cipher.object) {
    cipher.functions->setKeyWithIV(cipher.object, key.data(), static_cast<int>(key.size()), iv.data());
    cipher.functions->process(cipher.object, out.data(), static_cast<int>(out.size()));
    // The padding is the only test of the plaintext here; empty input fails it too.
    ok = dropPadding(out);
  }
  cipher.functions->destroy(cipher.object);
  return ok;
}

// The MAC check comes first, so a password that fails it never reaches the cipher. After false,
// key may be partly filled.
bool P12File::decryptKey(const char* password, RsaKeyParts& key) const {
  if (!m_hasKey || !macMatches(password)) return false;
  ByteString plain;
  if (!decrypt(m_key, password, kKeyLength, plain)) return false;
  Schema s;
  auto& root = s.make<Sequence>(ASNTag::universal(16), "P12PrivateKey");
  auto& version = s.make<Integer>();
  version.named("Version");
  TreeHooks none;
  auto& rsa = s.make<Sequence>(ASNTag::universal(16), "RSAPrivateKey");
  CryptoPP::Integer ignoredVersion;
  // Both arrays follow the element order of RSAPrivateKey and are paired by index; a change to one
  // needs the same change in the other.
  CryptoPP::Integer* targets[] = {&ignoredVersion,  &key.modulus,   &key.publicExponent, &key.privateExponent,
                                  &key.prime1,      &key.prime2,    &key.exponent1,      &key.exponent2,
                                  &key.coefficient};
  const char* names[] = {"Integer", "Modulus", "PublicExponent", "PrivateExponent", "Prime1", "Prime2",
                         "ModPrime1PrivateExponent", "ModPrime2PrivateExponent",
                         "MultiplicativeInverseOfPrime2ModPrime1"};
  std::vector<Item*> parts;
  int read = 0;
  for (int n = 0; n < 9; ++n) {
    auto& integer = s.make<Integer>();
    // target is copied per integer, while read is shared by reference; both it and key outlive the
    // read below.
    integer.named(names[n]).onRead([target = targets[n], &read](const ASNItem& i) {
      if (i.readInteger(*target)) ++read;
    });
    parts.push_back(&integer);
  }
  // Chains the nine integers as siblings in file order, the first as the child of rsa.
  Item* previous = nullptr;
  for (Item* p : parts) {
    if (previous) previous->setNext(p);
    else rsa.setFirstChild(p);
    previous = p;
  }
  auto& octets = s.make<Primitive>(4, "PrivateKey", false);
  // Returning rsa makes the reader go on inside the octets, where the RSA key is encoded as a
  // structure of its own.
  octets.onRead([&rsa](const ASNItem&) { return RefPtr<Item>(&rsa); });
  root.children({&version, &algorithmIdentifierItem(s, "AlgorithmIdentifier", none, false), &octets});
  RefPtr<pelmo::MemoryInput> in(PELMO_NEW pelmo::MemoryInput(plain));
  // The count proves that each of the nine integers was converted, not just that the structure
  // matched.
  const bool ok = readDocument(*in, &root, nullptr) && read == 9;
  pelmo::wipe(plain.data(), plain.size());
  return ok;
}

// Plain certificates replace what out held; decrypted ones are added to it. With no record or a
// failed decryption out stays as it was, so the caller must look at out, not at the result.
bool P12File::certificates(const char* password, std::vector<ByteString>& out) const {
  if (!m_plainCertificates.empty()) {
    out = m_plainCertificates;
    return true;
  }
  ByteString plain;
  if (!m_hasEncryptedData || !decrypt(m_encryptedData, password, kCertificateKeyLength, plain)) return true;
  P12Collector collector;
  // The plaintext is again a sequence of bags, so the same tree reads it, with a collector of its
  // own.
  SafeTree("SequenceOfContentInfo", collector).read(plain);
  out.insert(out.end(), collector.certificates.begin(), collector.certificates.end());
  return true;
}

}  // namespace tenmark
