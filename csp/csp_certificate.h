// CqemCspCertificate: a card certificate as the provider reads it (its DER image, subject common
// name, RSA public key and extended key usage) with the kernel's key container it came with.
#pragma once

#include <memory>
#include <string>

namespace csp {

class CqemCspCertificate final {
 public:
  // Parses a DER image; false (and the object unchanged) when it is not an X.509 certificate.
  bool Parse(const std::string& der);
  bool Empty() const noexcept { return m_der.empty(); }

  const std::string& Der() const noexcept { return m_der; }
  // The first common name of the subject, UTF-8; empty when it has none.
  const std::string& CommonName() const noexcept { return m_commonName; }
  // The RSA modulus and public exponent, big-endian without leading zero bytes; empty for a key
  // of another kind.
  const std::string& Modulus() const noexcept { return m_modulus; }
  const std::string& Exponent() const noexcept { return m_exponent; }
  // Whether the extended key usage lists the purpose (dotted OID); false without the extension.
  bool HasExtendedKeyUsage(const std::string& oid) const;
  // The key-usage bits (X509v3_KU_*, digitalSignature 0x80 ... decipherOnly 0x8000); every bit
  // for a certificate without the extension.
  unsigned KeyUsage() const noexcept { return m_keyUsage; }
  // A CA certificate (keyCertSign): the card holds no private key for it.
  bool IsAuthority() const noexcept { return m_keyUsage != kAllUsages && (m_keyUsage & 0x04); }
  // Its key deciphers: keyEncipherment, dataEncipherment or decipherOnly.
  bool Deciphers() const noexcept { return m_keyUsage & (0x20 | 0x10 | 0x8000); }

  std::string container;  // the kernel's key container of the certificate

 private:
  std::string m_der;
  std::string m_commonName;
  std::string m_modulus;
  std::string m_exponent;
  static constexpr unsigned kAllUsages = 0xFFFFFFFFu;
  unsigned m_keyUsage = kAllUsages;
};

// The modulus and exponent of an RSA SubjectPublicKeyInfo (DER), big-endian without leading
// zero bytes; false for another shape.
bool RsaPublicKeyOf(const std::string& subjectPublicKeyInfo, std::string& modulus,
                    std::string& exponent);
// SEQUENCE { rsaEncryption NULL, BIT STRING { SEQUENCE { INTEGER n, INTEGER e } } } of a
// big-endian modulus and exponent.
std::string RsaSubjectPublicKeyInfo(const std::string& modulus, const std::string& exponent);

}  // namespace csp
