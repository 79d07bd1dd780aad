// Attribute certificates of the older form (no version field): holder, issuer, limitation text.
#pragma once

#include "tender/libs/cs/main_cert.h"

namespace pelmo {

class AttrCert final : public CertBase {
 public:
  AttrCert* asAttrCert() override { return this; }
  // DER or base64 (with or without dash lines); false when it is not an attribute certificate.
  bool parse(PelmoBuffer_C input);

  ByteRange holderSerialNumber, serialNumber, signatureAlgorithm, attributeInfo, signatureValue;
  NameArray holderName, issuerName;
  ByteRange notBefore, notAfter, limitation;
};

// Null when the bytes do not parse.
RefPtr<AttrCert> createAttrCert(const unsigned char* begin, const unsigned char* end);
// A certificate first, else an attribute certificate; null when neither parses.
RefPtr<CertBase> parseAnyCert(const unsigned char* begin, const unsigned char* end);

}  // namespace pelmo
