// Public keys for the crypto service: RSA key transport, curve names and qemKeyFlags facts.
#include "platform/suite/cryptoservice/crypto_service.h"
#include "platform/suite/cryptoservice/internal/service.h"

#include <crypto++/asn.h>
#include <crypto++/eccrypto.h>
#include <crypto++/oids.h>
#include <crypto++/osrng.h>
#include <crypto++/rsa.h>

namespace qemsemc {

namespace {

// The algorithm OID of a SubjectPublicKeyInfo and the curve OID when its parameters are one.
struct SpkiHead {
  CryptoPP::OID algorithm;
  CryptoPP::OID curve;
  // curve holds a decoded value only when this is true.
  bool hasCurve = false;
};

// Reads only the AlgorithmIdentifier; the key bits and any bytes behind the key go unchecked here.
// Malformed DER throws BERDecodeErr, which the export guard turns into QEM_E_INVALID_PARAMETER.
SpkiHead ReadHead(const Bytes& spki) {
  SpkiHead head;
  CryptoPP::ArraySource source(spki.data(), spki.size(), true);
  CryptoPP::BERSequenceDecoder info(source);
  CryptoPP::BERSequenceDecoder algorithm(info);
  head.algorithm.BERDecode(algorithm);
  // The parameters may be absent, NULL (RSA) or an explicit curve SEQUENCE, so the tag is peeked
  // at before an OID is decoded. In those cases hasCurve stays false.
  if (!algorithm.EndReached() && algorithm.PeekByte() == CryptoPP::OBJECT_IDENTIFIER) {
    head.curve.BERDecode(algorithm);
    head.hasCurve = true;
  }
  algorithm.SkipAll();
  return head;
}

template <class Key>
void DecodeWhole(Key& key, const Bytes& spki) {
  // The final true pumps the whole array at once, so what MaxRetrievable reports after the decode
  // is exactly what the key left over.
  CryptoPP::ArraySource source(spki.data(), spki.size(), true);
  key.BERDecode(source);
  if (source.MaxRetrievable() != 0) Refuse(QEM_E_INVALID_PARAMETER);  // bytes behind the key
}

struct CurveEntry {
  // A function rather than an OID object, so the OID is built only when CurveName compares it.
  CryptoPP::OID (*oid)();
  const char* name;
};

const CurveEntry kCurves[] = {
    {CryptoPP::ASN1::secp192r1, "secp192r1"},
    {CryptoPP::ASN1::secp224r1, "secp224r1"},
    {CryptoPP::ASN1::secp256r1, "secp256r1"},
    {CryptoPP::ASN1::secp384r1, "secp384r1"},
    {CryptoPP::ASN1::secp521r1, "secp521r1"},
    {CryptoPP::ASN1::secp256k1, "secp256k1"},
    {CryptoPP::ASN1::brainpoolP160r1, "brainpoolP160r1"},
    {CryptoPP::ASN1::brainpoolP192r1, "brainpoolP192r1"},
    {CryptoPP::ASN1::brainpoolP224r1, "brainpoolP224r1"},
    {CryptoPP::ASN1::brainpoolP256r1, "brainpoolP256r1"},
    {CryptoPP::ASN1::brainpoolP320r1, "brainpoolP320r1"},
    {CryptoPP::ASN1::brainpoolP384r1, "brainpoolP384r1"},
    {CryptoPP::ASN1::brainpoolP512r1, "brainpoolP512r1"},
};

}  // namespace

Bytes RsaEncryptPkcs1(const Bytes& spki, const Bytes& plain) {
  CryptoPP::RSA::PublicKey key;
  DecodeWhole(key, spki);
  CryptoPP::RSAES_PKCS1v15_Encryptor encryptor(key);
  // The padding takes at least 11 bytes of the modulus length: a 2048-bit key has 256 bytes and
  // takes at most 245 of plain text.
  if (plain.size() > encryptor.FixedMaxPlaintextLength()) Refuse(QEM_E_INVALID_PARAMETER);
  CryptoPP::AutoSeededRandomPool random;
  Bytes cipher(encryptor.CiphertextLength(plain.size()));
  encryptor.Encrypt(random, plain.data(), plain.size(), cipher.data());
  return cipher;
}

std::string CurveName(const Bytes& spki) {
  const SpkiHead head = ReadHead(spki);
  if (!head.hasCurve) return {};
  for (const CurveEntry& entry : kCurves) {
    if (entry.oid() == head.curve) return entry.name;
  }
  return {};
}

KeyFacts DescribeKey(const Bytes& spki) {
  const SpkiHead head = ReadHead(spki);
  KeyFacts facts;
  // Both RSA labels go through DecodeRsaKey, because it also reads the PSS parameters and reports
  // whether the key is limited to PSS.
  if (head.algorithm == CryptoPP::ASN1::rsaEncryption() ||
      head.algorithm == CryptoPP::ASN1::rsassa_pss()) {
    CryptoPP::RSA::PublicKey key;
    const RsaKeyUse use = DecodeRsaKey(spki, key);
    const auto bits = static_cast<DWORD>(key.GetModulus().BitCount());
    // The descriptor has only its low 16 bits for the size, so the count is masked there and kept
    // whole in value; 2048 bits give 0x0800.
    facts.descriptor = kKeyKindRsa | (bits & 0xFFFFu);
    facts.value = bits;
    facts.text = use.pssOnly ? "RSA-PSS" : "RSA";
    return facts;
  }
  if (head.algorithm == CryptoPP::ASN1::id_ecPublicKey()) {
    CryptoPP::DL_PublicKey_EC<CryptoPP::ECP> key;
    DecodeWhole(key, spki);
    const auto& group = key.GetGroupParameters();
    // The descriptor carries the size of the field and value that of the subgroup order. The two
    // can differ: secp160r1 has a 160-bit field and a 161-bit order.
    const auto fieldBits = static_cast<DWORD>(group.GetCurve().GetField().GetModulus().BitCount());
    facts.descriptor = kKeyKindEc | kKeyPrimeField | (fieldBits & 0xFFFFu);
    facts.value = static_cast<DWORD>(group.GetSubgroupOrder().BitCount());
    // Empty for a key with explicit parameters or a curve outside kCurves; the description still
    // succeeds.
    facts.text = CurveName(spki);
    return facts;
  }
  Refuse(QEM_E_INVALID_PARAMETER);
}

}  // namespace qemsemc
