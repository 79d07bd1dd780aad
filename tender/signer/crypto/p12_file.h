// A PKCS#12 (PFX) image in memory: its outer structure, MAC and authenticated safe, the
// password-encrypted private key and certificates, and the PKCS#12 key derivation.
#pragma once

#include <cryptopp/integer.h>

#include <vector>

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/byte_string.h"

namespace tenmark {

// One encrypted item: a shrouded key bag or an encrypted-data content.
struct P12Record {
  CryptoPP::Integer iterations;  // 0 until read
  pelmo::OIDVector type;         // content or bag type that started the record
  pelmo::OIDVector algorithm;
  pelmo::ByteString salt;
  pelmo::ByteString encrypted;
};

struct RsaKeyParts {
  CryptoPP::Integer modulus, publicExponent, privateExponent, prime1, prime2, exponent1, exponent2, coefficient;
};

// Each password byte as 00 and the byte, then 00 00; the empty password gives no bytes.
pelmo::ByteString pkcs12PasswordBytes(const char* password);
// RFC 7292 B.2 with the hash of the record's algorithm; false (out empty) when the hash is
// unknown, salt and password blocks together exceed 5,000 bytes, or the iteration count is
// above 1,000,000.
bool pkcs12DeriveKey(pelmo::ByteString& out, const pelmo::ByteString& passwordBytes, const P12Record& record,
                     unsigned char id, unsigned length);

// What the reader of the authenticated safe collects.
class P12Collector {
 public:
  std::vector<P12Record> records;
  std::vector<pelmo::ByteString> certificates;  // DER, from certificate bags
  P12Record* newest() { return records.empty() ? nullptr : &records.back(); }
};

class P12File {
 public:
  // False (never throws) when the image is no PFX with MacData.
  bool parse(const pelmo::ByteString& image);
  // Checks the MAC, then decrypts the key record. Exceptions of the reader pass to the caller.
  bool decryptKey(const char* password, RsaKeyParts& key) const;
  // The plain certificates, else those of the decrypted encrypted-data record. Always true.
  bool certificates(const char* password, std::vector<pelmo::ByteString>& out) const;
  // HMAC over the authenticated safe with the key of ID 3 equals the stored MAC.
  bool macMatches(const char* password) const;

 private:
  bool decrypt(const P12Record& record, const char* password, unsigned keyLength, pelmo::ByteString& out) const;

  pelmo::OIDVector m_macAlgorithm;
  pelmo::ByteString m_macSalt, m_mac;
  CryptoPP::Integer m_macIterations;
  pelmo::ByteString m_authSafe;
  P12Record m_key, m_encryptedData;
  bool m_hasKey = false, m_hasEncryptedData = false;
  std::vector<pelmo::ByteString> m_plainCertificates;
};

}  // namespace tenmark
