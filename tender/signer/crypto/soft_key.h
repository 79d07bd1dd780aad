// The application's own signing key, read from a password-protected PKCS#12 image: the RSA key
// and the certificate that belongs to it; signs with the PKCS #1 v1.5 block of type 1.
#pragma once

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/crypto/p12_file.h"

namespace tenmark {

class SoftKey {
 public:
  enum Error { kOk = 0, kNoPfx = 2, kKeyUnreadable = 3, kNoCertificate = 4 };

  SoftKey() = default;
  SoftKey(const SoftKey&) = delete;
  SoftKey& operator=(const SoftKey&) = delete;
  ~SoftKey();

  // Releases the certificate held so far first; error (when given) receives an Error.
  bool read(const pelmo::ByteString& image, const char* password, int* error = nullptr);
  // The signature (as many bytes as the modulus) in one write to the sink. Inputs longer than
  // k - 11 bytes are refused, so the padding holds at least eight FF bytes.
  bool applySignKey(PelmoOutput_C out, const unsigned char* data, unsigned length) const;
  // Unsigned big-endian modulus and exponent equal the key's.
  bool keyMatches(const pelmo::ByteString& modulus, const pelmo::ByteString& exponent) const;
  // The key's certificate (no reference added); empty until a read succeeds.
  CertHandle certificate() const { return m_certificate; }

 private:
  void releaseCertificate();
  bool readKey(const pelmo::ByteString& image, const char* password, int& error);

  CertHandle m_certificate{nullptr, nullptr};
  RsaKeyParts m_key;
};

}  // namespace tenmark
