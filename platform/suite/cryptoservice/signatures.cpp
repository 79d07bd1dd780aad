// Signature checks of the crypto service: RSA PKCS#1 v1.5 and PSS, ECDSA in DER and plain form.
//
// The RSA paddings are checked here on the raw RSA value rather than through Crypto++'s scheme
// classes, so every hash of the suite (MD2 to SHA-512, RIPEMD-160), any MGF1 hash and any salt
// length can be verified; the final comparison runs in constant time.
#include "platform/suite/cryptoservice/internal/service.h"

#include <openssl/bn.h>

#include <list>
#include <mutex>

#include <crypto++/asn.h>
#include <crypto++/eccrypto.h>
#include <crypto++/misc.h>
#include <crypto++/oids.h>
#include <crypto++/osrng.h>
#include <crypto++/queue.h>
#include <crypto++/ripemd.h>
#include <crypto++/rsa.h>
#include <crypto++/sha.h>

namespace qemsemc {

namespace {

template <class Key>
void DecodeWhole(Key& key, const Bytes& spki) {
  CryptoPP::ArraySource source(spki.data(), spki.size(), true);
  key.BERDecode(source);
  if (source.MaxRetrievable() != 0) Refuse(QEM_E_INVALID_PARAMETER);
}

// One random pool per thread for the key checks (making a pool reads the system's source).
CryptoPP::RandomNumberGenerator& Random() {
  thread_local CryptoPP::AutoSeededRandomPool pool;
  return pool;
}

std::string RsaDetail(const CryptoPP::RSA::PublicKey& key, const char* scheme) {
  return "RSA " + std::to_string(key.GetModulus().BitCount()) + " bit, " + scheme;
}

Bytes OidContent(const CryptoPP::OID& oid) {
  CryptoPP::ByteQueue queue;
  oid.DEREncode(queue);
  Bytes der(queue.MaxRetrievable());
  queue.Get(der.data(), der.size());
  if (der.size() < 2) return {};
  return Bytes(der.begin() + 2, der.end());  // OIDs of hashes have short lengths
}

// AlgorithmIdentifier of a hash (RFC 4055: parameters NULL or absent) to its suite digest id.
DWORD ReadHashAlgorithm(CryptoPP::BERGeneralDecoder& outer) {
  CryptoPP::BERSequenceDecoder algorithm(outer);
  CryptoPP::OID oid;
  oid.BERDecode(algorithm);
  if (!algorithm.EndReached()) CryptoPP::BERDecodeNull(algorithm);
  algorithm.MessageEnd();
  const DWORD id = DigestIdOfOid(OidContent(oid));
  if (id == 0) Refuse(QEM_E_NOT_SUPPORTED);
  return id;
}

// RFC 4055 3.1: RSASSA-PSS-params with their defaults, read behind the OID of an
// AlgorithmIdentifier (a signature's or a key's); absent parameters give the defaults.
PssParameters ReadPssParameters(CryptoPP::BERGeneralDecoder& algorithm) {
  PssParameters p;
  if (!algorithm.EndReached()) {
    CryptoPP::BERSequenceDecoder params(algorithm);
    if (!params.EndReached() && params.PeekByte() == 0xA0) {
      CryptoPP::BERGeneralDecoder hash(params, 0xA0);
      p.hashId = ReadHashAlgorithm(hash);
      hash.MessageEnd();
    }
    if (!params.EndReached() && params.PeekByte() == 0xA1) {
      CryptoPP::BERGeneralDecoder mgf(params, 0xA1);
      CryptoPP::BERSequenceDecoder mgfAlgorithm(mgf);
      CryptoPP::OID mgfOid;
      mgfOid.BERDecode(mgfAlgorithm);
      if (mgfOid != CryptoPP::ASN1::pkcs_1() + 8) Refuse(QEM_E_NOT_SUPPORTED);  // id-mgf1
      p.mgfHashId = ReadHashAlgorithm(mgfAlgorithm);
      mgfAlgorithm.MessageEnd();
      mgf.MessageEnd();
    }
    if (!params.EndReached() && params.PeekByte() == 0xA2) {
      CryptoPP::BERGeneralDecoder salt(params, 0xA2);
      CryptoPP::word32 length = 0;
      CryptoPP::BERDecodeUnsigned<CryptoPP::word32>(salt, length, CryptoPP::INTEGER, 0, 0xFFFF);
      p.saltLength = length;
      salt.MessageEnd();
    }
    if (!params.EndReached() && params.PeekByte() == 0xA3) {
      CryptoPP::BERGeneralDecoder trailer(params, 0xA3);
      CryptoPP::word32 field = 0;
      CryptoPP::BERDecodeUnsigned<CryptoPP::word32>(trailer, field);
      if (field != 1) Refuse(QEM_E_NOT_SUPPORTED);  // trailerFieldBC is the only one defined
      trailer.MessageEnd();
    }
    params.MessageEnd();
  }
  return p;
}

PssParameters ReadPssAlgorithm(const Bytes& der) {
  CryptoPP::ArraySource source(der.data(), der.size(), true);
  CryptoPP::BERSequenceDecoder algorithm(source);
  CryptoPP::OID oid;
  oid.BERDecode(algorithm);
  if (oid != CryptoPP::ASN1::rsassa_pss()) Refuse(QEM_E_INVALID_PARAMETER);
  const PssParameters p = ReadPssParameters(algorithm);
  algorithm.MessageEnd();
  if (source.MaxRetrievable() != 0) Refuse(QEM_E_INVALID_PARAMETER);
  return p;
}

// A key whose numbers are no RSA key (even or tiny exponent, exponent not below the modulus) is
// bad input rather than a key that signatures fail against. Beside Crypto++'s key it keeps
// libcrypto's numbers and Montgomery context for the modular exponentiation, which libcrypto
// does faster; the result is the same number.
class RsaVerifyKey {
 public:
  explicit RsaVerifyKey(const Bytes& spki) {
    use = DecodeRsaKey(spki, key);
    if (!key.Validate(Random(), 1)) Refuse(QEM_E_INVALID_PARAMETER);
    Bytes number(key.GetModulus().MinEncodedSize());
    key.GetModulus().Encode(number.data(), number.size());
    m_n = BN_bin2bn(number.data(), static_cast<int>(number.size()), nullptr);
    number.assign(key.GetPublicExponent().MinEncodedSize(), 0);
    key.GetPublicExponent().Encode(number.data(), number.size());
    m_e = BN_bin2bn(number.data(), static_cast<int>(number.size()), nullptr);
    m_mont = BN_MONT_CTX_new();
    BN_CTX* context = BN_CTX_new();
    const bool ready = m_n && m_e && m_mont && context && BN_MONT_CTX_set(m_mont, m_n, context);
    BN_CTX_free(context);
    if (!ready) {
      Free();
      throw std::bad_alloc();
    }
  }
  RsaVerifyKey(const RsaVerifyKey&) = delete;
  RsaVerifyKey& operator=(const RsaVerifyKey&) = delete;
  ~RsaVerifyKey() { Free(); }

  // s^e mod n as a big-endian number of length bytes; empty when the signature is not exactly
  // as long as the modulus (a dropped leading zero byte included, as openssl and RFC 8017 judge
  // it), not below it, or the result does not fit.
  Bytes Primitive(const Bytes& signature, std::size_t length) const {
    if (signature.size() != key.GetModulus().ByteCount()) return {};
    BN_CTX* context = BN_CTX_new();
    BIGNUM* s = BN_bin2bn(signature.data(), static_cast<int>(signature.size()), nullptr);
    BIGNUM* m = BN_new();
    Bytes out;
    bool failed = !context || !s || !m;
    if (!failed && BN_cmp(s, m_n) < 0) {
      failed = !BN_mod_exp_mont(m, s, m_e, m_n, context, m_mont);
      if (!failed && static_cast<std::size_t>(BN_num_bytes(m)) <= length) {
        out.resize(length);
        failed = BN_bn2binpad(m, out.data(), static_cast<int>(length)) < 0;
      }
    }
    BN_free(m);
    BN_free(s);
    BN_CTX_free(context);
    if (failed) throw std::bad_alloc();
    return out;
  }

  CryptoPP::RSA::PublicKey key;
  RsaKeyUse use;

 private:
  void Free() noexcept {
    BN_MONT_CTX_free(m_mont);
    BN_free(m_e);
    BN_free(m_n);
    m_mont = nullptr;
    m_e = m_n = nullptr;
  }

  BIGNUM* m_n = nullptr;
  BIGNUM* m_e = nullptr;
  BN_MONT_CTX* m_mont = nullptr;
};

// Decoded keys by their SubjectPublicKeyInfo bytes, so a certificate's key is decoded and
// checked once rather than per signature; the most recent first, shared by threads. A key
// that does not decode is refused each time and never kept.
std::shared_ptr<const RsaVerifyKey> DecodeRsa(const Bytes& spki) {
  constexpr std::size_t kKeptKeys = 32;
  static std::mutex lock;
  static std::list<std::pair<Bytes, std::shared_ptr<const RsaVerifyKey>>> keys;
  {
    const std::lock_guard<std::mutex> guard(lock);
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      if (it->first != spki) continue;
      keys.splice(keys.begin(), keys, it);
      return keys.front().second;
    }
  }
  auto decoded = std::make_shared<const RsaVerifyKey>(spki);
  const std::lock_guard<std::mutex> guard(lock);
  keys.emplace_front(spki, decoded);
  if (keys.size() > kKeptKeys) keys.pop_back();
  return decoded;
}

// RFC 8017 B.2.1.
Bytes Mgf1(DWORD hashId, const BYTE* seed, std::size_t seedLength, std::size_t length) {
  Bytes mask;
  for (CryptoPP::word32 counter = 0; mask.size() < length; ++counter) {
    const auto hash = MakeHash(hashId);
    const BYTE c[4] = {static_cast<BYTE>(counter >> 24), static_cast<BYTE>(counter >> 16),
                       static_cast<BYTE>(counter >> 8), static_cast<BYTE>(counter)};
    hash->Update(seed, seedLength);
    hash->Update(c, 4);
    Bytes block(hash->DigestSize());
    hash->Final(block.data());
    mask.insert(mask.end(), block.begin(), block.end());
  }
  mask.resize(length);
  return mask;
}

template <class Hash>
bool EcdsaVerify(const CryptoPP::DL_PublicKey_EC<CryptoPP::ECP>& key, std::span<const BYTE> data,
                 const Bytes& rs) {
  typename CryptoPP::ECDSA<CryptoPP::ECP, Hash>::Verifier verifier(key);
  return verifier.VerifyMessage(data.data(), data.size(), rs.data(), rs.size());
}

// X9.62 Ecdsa-Sig-Value SEQUENCE { r INTEGER, s INTEGER } to r||s of the order's length each;
// empty when the bytes are anything else.
Bytes DerToPlain(const Bytes& der, std::size_t half) {
  try {
    CryptoPP::ArraySource source(der.data(), der.size(), true);
    CryptoPP::BERSequenceDecoder sequence(source);
    CryptoPP::Integer r, s;
    r.BERDecode(sequence);
    s.BERDecode(sequence);
    sequence.MessageEnd();
    if (source.MaxRetrievable() != 0 || r.IsNegative() || s.IsNegative()) return {};
    if (r.ByteCount() > half || s.ByteCount() > half) return {};
    Bytes plain(2 * half);
    r.Encode(plain.data(), half);
    s.Encode(plain.data() + half, half);
    return plain;
  } catch (const CryptoPP::BERDecodeErr&) {
    return {};
  }
}

}  // namespace

RsaKeyUse DecodeRsaKey(const Bytes& spki, CryptoPP::RSAFunction& key) {
  RsaKeyUse use;
  CryptoPP::ArraySource source(spki.data(), spki.size(), true);
  CryptoPP::BERSequenceDecoder info(source);
  CryptoPP::BERSequenceDecoder algorithm(info);
  CryptoPP::OID oid;
  oid.BERDecode(algorithm);
  if (oid == CryptoPP::ASN1::rsaEncryption()) {
    if (!algorithm.EndReached()) CryptoPP::BERDecodeNull(algorithm);
  } else if (oid == CryptoPP::ASN1::rsassa_pss()) {
    use.pssOnly = true;
    use.restricted = !algorithm.EndReached();
    use.pss = ReadPssParameters(algorithm);
  } else {
    Refuse(QEM_E_INVALID_PARAMETER);
  }
  algorithm.MessageEnd();
  CryptoPP::SecByteBlock bits;
  unsigned unusedBits = 0;
  CryptoPP::BERDecodeBitString(info, bits, unusedBits);
  if (unusedBits != 0) Refuse(QEM_E_INVALID_PARAMETER);
  info.MessageEnd();
  if (source.MaxRetrievable() != 0) Refuse(QEM_E_INVALID_PARAMETER);
  CryptoPP::ArraySource keySource(bits.data(), bits.size(), true);
  key.BERDecodePublicKey(keySource, false, bits.size());
  if (keySource.MaxRetrievable() != 0) Refuse(QEM_E_INVALID_PARAMETER);
  return use;
}

DWORD VerifyRsaPkcs1(DWORD digestId, std::span<const BYTE> data, const Bytes& signature,
                     const Bytes& spki, std::string& detail) {
  const Bytes header = DigestInfoHeader(digestId);
  if (header.empty()) Refuse(QEM_E_INVALID_PARAMETER);
  const auto decoded = DecodeRsa(spki);
  const CryptoPP::RSA::PublicKey& key = decoded->key;
  detail = RsaDetail(key, "PKCS#1 v1.5");
  // RFC 4055 1.2: a key labelled id-RSASSA-PSS never stands behind a PKCS#1 v1.5 signature.
  if (decoded->use.pssOnly) {
    detail = RsaDetail(key, "PSS-only key, PKCS#1 v1.5 refused");
    return kNotValid;
  }
  const std::size_t k = key.GetModulus().ByteCount();
  const Bytes em = decoded->Primitive(signature, k);
  if (em.empty()) return kNotValid;
  // RFC 8017 9.2: EM = 00 01 FF..FF 00 || DigestInfo, rebuilt and compared whole.
  const Bytes hash = Digest(digestId, data.data(), data.size());
  const std::size_t t = header.size() + hash.size();
  if (k < t + 11) return kNotValid;
  Bytes expected(k, 0xFF);
  expected[0] = 0x00;
  expected[1] = 0x01;
  expected[k - t - 1] = 0x00;
  std::copy(header.begin(), header.end(), expected.begin() + static_cast<std::ptrdiff_t>(k - t));
  std::copy(hash.begin(), hash.end(), expected.end() - static_cast<std::ptrdiff_t>(hash.size()));
  return CryptoPP::VerifyBufsEqual(expected.data(), em.data(), k) ? QEM_S_OK : kNotValid;
}

DWORD VerifyRsaPss(const Bytes& algorithm, const Bytes& data, const Bytes& signature,
                   const Bytes& spki) {
  const PssParameters p = ReadPssAlgorithm(algorithm);
  const auto decoded = DecodeRsa(spki);
  const CryptoPP::RSA::PublicKey& key = decoded->key;
  // RFC 4055 3.3: a key with parameters takes signatures with its hash and MGF1 hash and a salt
  // at least as long as its own.
  const RsaKeyUse& use = decoded->use;
  if (use.restricted && (p.hashId != use.pss.hashId || p.mgfHashId != use.pss.mgfHashId ||
                         p.saltLength < use.pss.saltLength))
    return kNotValid;
  // RFC 8017 9.1.2, EMSA-PSS-VERIFY with emBits = modBits - 1.
  const std::size_t emBits = key.GetModulus().BitCount() - 1;
  const std::size_t emLength = (emBits + 7) / 8;
  const Bytes em = decoded->Primitive(signature, emLength);
  if (em.empty()) return kNotValid;
  const Bytes messageHash = Digest(p.hashId, data.data(), data.size());
  const std::size_t hLength = messageHash.size();
  if (emLength < hLength + p.saltLength + 2 || em.back() != 0xBC) return kNotValid;
  const std::size_t dbLength = emLength - hLength - 1;
  const BYTE* h = em.data() + dbLength;
  const BYTE topMask = static_cast<BYTE>(0xFF >> (8 * emLength - emBits));
  if (em[0] & ~topMask) return kNotValid;
  Bytes db = Mgf1(p.mgfHashId, h, hLength, dbLength);
  for (std::size_t i = 0; i < dbLength; ++i) db[i] ^= em[i];
  db[0] &= topMask;
  const std::size_t zeros = dbLength - p.saltLength - 1;
  for (std::size_t i = 0; i < zeros; ++i) {
    if (db[i] != 0) return kNotValid;
  }
  if (db[zeros] != 0x01) return kNotValid;
  Bytes prime(8, 0);
  prime.insert(prime.end(), messageHash.begin(), messageHash.end());
  prime.insert(prime.end(), db.end() - static_cast<std::ptrdiff_t>(p.saltLength), db.end());
  const Bytes hPrime = Digest(p.hashId, prime.data(), prime.size());
  return CryptoPP::VerifyBufsEqual(hPrime.data(), h, hLength) ? QEM_S_OK : kNotValid;
}

DWORD VerifyEcdsa(DWORD digestId, bool plain, std::span<const BYTE> data, const Bytes& signature,
                  const Bytes& spki, std::string& detail) {
  CryptoPP::DL_PublicKey_EC<CryptoPP::ECP> key;
  DecodeWhole(key, spki);
  // Level 2: the point lies on the curve and in the subgroup of the order.
  if (!key.Validate(Random(), 2)) Refuse(QEM_E_INVALID_PARAMETER);
  const std::string curve = CurveName(spki);
  detail =
      "ECDSA " +
      (curve.empty() ? std::to_string(
                           key.GetGroupParameters().GetCurve().GetField().GetModulus().BitCount()) +
                           " bit"
                     : curve);
  const std::size_t half = key.GetGroupParameters().GetSubgroupOrder().ByteCount();
  const Bytes rs = plain ? signature : DerToPlain(signature, half);
  if (rs.size() != 2 * half) return kNotValid;
  bool valid = false;
  switch (digestId) {
    case 1211:
      valid = EcdsaVerify<CryptoPP::RIPEMD160>(key, data, rs);
      break;
    case 1212:
      valid = EcdsaVerify<CryptoPP::SHA1>(key, data, rs);
      break;
    case 1246:
      valid = EcdsaVerify<CryptoPP::SHA224>(key, data, rs);
      break;
    case 1216:
      valid = EcdsaVerify<CryptoPP::SHA256>(key, data, rs);
      break;
    case 1217:
      valid = EcdsaVerify<CryptoPP::SHA384>(key, data, rs);
      break;
    case 1218:
      valid = EcdsaVerify<CryptoPP::SHA512>(key, data, rs);
      break;
    default:
      Refuse(QEM_E_INVALID_PARAMETER);
  }
  return valid ? QEM_S_OK : kNotValid;
}

}  // namespace qemsemc
