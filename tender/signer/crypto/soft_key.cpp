/*
 * Loads an RSA private key and its certificate from a PKCS#12 image and makes PKCS #1 v1.5
 * signatures with the key. A read drops the former certificate, parses the image, decrypts the key
 * and then looks for a certificate with the same public key. If a stage fails, the key is cleared
 * as well, so a failed read leaves neither key nor certificate behind. Signing uses the key parts
 * alone, and draws its blinding values from one random pool that all SoftKey objects share under a
 * mutex.
 */
#include "tender/signer/crypto/soft_key.h"

#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <cstdio>
#include <mutex>
#include <exception>

#include "tender/libs/asn/asn_tree.h"

extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace tenmark {

using pelmo::ByteString;

namespace {

// PKCS #1 v1.5: 00 01, at least eight FF, 00, then the data (RFC 8017 9.2).
constexpr unsigned kMinimumPadding = 11;

CryptoPP::Integer unsignedValue(const ByteString& bytes) {
  return CryptoPP::Integer(bytes.data(), bytes.size(), CryptoPP::Integer::UNSIGNED);
}

// The blinding values of every private-key operation; the pool is not safe for parallel use.
CryptoPP::RandomNumberGenerator& blindingSource() {
  static CryptoPP::AutoSeededRandomPool pool;
  return pool;
}
std::mutex& blindingLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SoftKey::~SoftKey() { releaseCertificate(); }

void SoftKey::releaseCertificate() {
  if (m_certificate.object && m_certificate.functions && m_certificate.functions->release)
    m_certificate.functions->release(m_certificate.object);
  m_certificate = {nullptr, nullptr};
}

bool SoftKey::read(const ByteString& image, const char* password, int* error) {
  releaseCertificate();
  int code = kNoCertificate;
  bool ok = false;
  try {
    ok = readKey(image, password, code);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "p12 : error reading soft_key : %s\n", e.what());
    code = kNoCertificate;
    ok = false;
  }
  // The cleared key has a zero modulus: keyMatches then gives false, and applySignKey stops at its
  // length check because k is 0.
  if (!ok) m_key = RsaKeyParts();
  if (error) *error = code;
  return ok;
}

bool SoftKey::readKey(const ByteString& image, const char* password, int& error) {
  P12File file;
  if (!file.parse(image)) {
    error = kNoPfx;
    return false;
  }
  if (!file.decryptKey(password ? password : "", m_key)) {
    error = kKeyUnreadable;
    return false;
  }
  std::vector<ByteString> certificates;
  file.certificates(password ? password : "", certificates);
  // Walks from the back, so of several certificates with the key's public values the last in the
  // list is taken. An empty list ends in kNoCertificate.
  for (auto it = certificates.rbegin(); it != certificates.rend(); ++it) {
    CertHandle cert = pelmoParseCert({it->data(), static_cast<uint32_t>(it->size())});
    if (!cert.object || !cert.functions) continue;
    // This reference passes to m_certificate on a match and is released at the end of the turn
    // otherwise.
    cert.functions->addRef(cert.object);
    ByteString modulus, exponent;
    if (cert.functions->getPublicKey &&
        cert.functions->getPublicKey(cert.object, pelmo::byteStringSink(modulus), pelmo::byteStringSink(exponent)) == 0 &&
        keyMatches(modulus, exponent)) {
      m_certificate = cert;
      error = kOk;
      return true;
    }
    cert.functions->release(cert.object);
  }
  error = kNoCertificate;
  return false;
}

bool SoftKey::keyMatches(const ByteString& modulus, const ByteString& exponent) const {
  // Without the zero test, an unread key would equal an empty modulus and exponent, which also
  // have the value 0.
  return !m_key.modulus.IsZero() && unsignedValue(modulus) == m_key.modulus &&
         unsignedValue(exponent) == m_key.publicExponent;
}

bool SoftKey::applySignKey(PelmoOutput_C out, const unsigned char* data, unsigned length) const {
  const unsigned k = static_cast<unsigned>(m_key.modulus.ByteCount());
  // k is tested first because the unsigned subtraction would wrap for a modulus shorter than 11
  // bytes.
  if (k < kMinimumPadding || length > k - kMinimumPadding) return false;
  try {
    ByteString block;
    // The leading 00 of the padded block is left out, as it does not change the integer. With k =
    // 256 and 35 bytes of data the block is 01, 218 times FF, 00 and the data: 255 bytes.
    block.resize(k - 1);
    block[0] = 0x01;
    const unsigned ones = k - 3 - length;
    for (unsigned i = 0; i < ones; ++i) block[1 + i] = 0xFF;
    block[1 + ones] = 0x00;
    if (length) std::memcpy(block.data() + 2 + ones, data, length);
    CryptoPP::InvertibleRSAFunction key;
    key.Initialize(m_key.modulus, m_key.publicExponent, m_key.privateExponent, m_key.prime1, m_key.prime2,
                   m_key.exponent1, m_key.exponent2, m_key.coefficient);
    CryptoPP::Integer y;
    {
      const std::lock_guard<std::mutex> hold(blindingLock());
      y = key.CalculateInverse(blindingSource(), unsignedValue(block));
    }
    ByteString signature;
    signature.resize(k);
    // Encode fills up with zeros on the left, so the signature has k bytes even when y is a
    // smaller number.
    y.Encode(signature.data(), k, CryptoPP::Integer::UNSIGNED);
    if (out.functions && out.functions[0])
      reinterpret_cast<PelmoWriteFn>(const_cast<void*>(out.functions[0]))(out.context, reinterpret_cast<const char*>(signature.data()),
                                                       static_cast<int>(k));
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stdout, "p12 : SoftKey::applySignKey catch : %s\n", e.what());
    return false;
  }
}

}  // namespace tenmark
