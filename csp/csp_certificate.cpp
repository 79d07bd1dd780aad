// Certificate fields and RSA public keys on OpenSSL.
#include "csp/csp_certificate.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace csp {

namespace {

// Decodes certificates and RSA public keys with OpenSSL and builds the DER of a public key by
// hand. Parse and RsaPublicKeyOf both get their numbers through RsaNumbers; the opposite way,
// RsaSubjectPublicKeyInfo nests the results of Integer and Tlv. The deleters tie OpenSSL's objects
// to unique_ptr, so early returns free them. HasExtendedKeyUsage decodes the DER image that Parse
// stored, so Parse must have succeeded first.
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct BnFree {
  void operator()(BIGNUM* b) const noexcept { BN_free(b); }
};
struct EkuFree {
  void operator()(EXTENDED_KEY_USAGE* e) const noexcept { EXTENDED_KEY_USAGE_free(e); }
};

// BN_num_bytes counts no leading zero bytes and is 0 for the number zero, so zero becomes an empty
// string, which RsaNumbers refuses.
std::string BigEndian(const BIGNUM* n) {
  std::string out(static_cast<size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

bool RsaNumbers(EVP_PKEY* key, std::string& modulus, std::string& exponent) {
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return false;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1) return false;
  // EVP_PKEY_get_bn_param allocates the number for the caller; taking n over at once frees it even
  // when reading e fails.
  std::unique_ptr<BIGNUM, BnFree> ownN(n);
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1) return false;
  std::unique_ptr<BIGNUM, BnFree> ownE(e);
  modulus = BigEndian(n);
  exponent = BigEndian(e);
  return !modulus.empty() && !exponent.empty();
}

// DER length octets.
std::string Length(size_t n) {
  // Below 128 the length is its own octet; from there on the first octet carries the count of
  // those that follow: 270 becomes 82 01 0E.
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
  return static_cast<char>(0x80 | bytes.size()) + bytes;
}

std::string Tlv(char tag, const std::string& content) { return tag + Length(content.size()) + content; }

// A positive INTEGER in its shortest form.
std::string Integer(std::string value) {
  while (value.size() > 1 && value[0] == '\0' && !(static_cast<unsigned char>(value[1]) & 0x80))
    value.erase(0, 1);
  // A set top bit would read as a negative number, so 80 is stored as 00 80, while 00 01 was cut
  // to 01 above. An empty value becomes a single zero byte.
  if (value.empty() || (static_cast<unsigned char>(value[0]) & 0x80)) value.insert(0, 1, '\0');
  return Tlv(0x02, value);
}

}  // namespace

bool CqemCspCertificate::Parse(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!x) return false;
  std::string commonName;
  const X509_NAME* subject = X509_get_subject_name(x.get());
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at >= 0) {
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (length >= 0) commonName.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
  }
  std::string modulus, exponent;
  (void)RsaNumbers(X509_get0_pubkey(x.get()), modulus, exponent);
  // d2i_X509 has moved p past the certificate, so bytes trailing it in the input are not kept. The
  // members change from here on, after the last failing return.
  m_der.assign(der.data(), static_cast<size_t>(reinterpret_cast<const char*>(p) - der.data()));
  m_commonName = std::move(commonName);
  m_modulus = std::move(modulus);
  m_exponent = std::move(exponent);
  m_keyUsage = (X509_get_extension_flags(x.get()) & EXFLAG_KUSAGE) ? X509_get_key_usage(x.get())
                                                                   : kAllUsages;
  return true;
}

bool CqemCspCertificate::HasExtendedKeyUsage(const std::string& oid) const {
  const auto* p = reinterpret_cast<const unsigned char*>(m_der.data());
  std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, static_cast<long>(m_der.size())));
  if (!x) return false;
  std::unique_ptr<EXTENDED_KEY_USAGE, EkuFree> usage(static_cast<EXTENDED_KEY_USAGE*>(
      X509_get_ext_d2i(x.get(), NID_ext_key_usage, nullptr, nullptr)));
  if (!usage) return false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(usage.get()); ++i) {
    char text[128] = {};
    if (OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(usage.get(), i), 1) > 0 && oid == text)
      return true;
  }
  return false;
}

bool RsaPublicKeyOf(const std::string& subjectPublicKeyInfo, std::string& modulus,
                    std::string& exponent) {
  const auto* p = reinterpret_cast<const unsigned char*>(subjectPublicKeyInfo.data());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(subjectPublicKeyInfo.size())));
  return RsaNumbers(key.get(), modulus, exponent);
}

std::string RsaSubjectPublicKeyInfo(const std::string& modulus, const std::string& exponent) {
  // The length is given because the last byte is zero and would be lost otherwise.
  static const std::string kRsaAlgorithm("\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01\x05\x00", 15);
  const std::string key = Tlv(0x30, Integer(modulus) + Integer(exponent));
  // The zero byte counts the unused bits of the BIT STRING. For a 256-byte modulus with its top
  // bit set and exponent 01 00 01, the key is 270 bytes and the result 294.
  return Tlv(0x30, kRsaAlgorithm + Tlv(0x03, std::string(1, '\0') + key));
}

}  // namespace csp
