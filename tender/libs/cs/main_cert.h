// The parsed X.509 certificate behind a CertHandle: its DER once, and byte ranges into it.
#pragma once

#include <string>
#include <vector>

#include "tender/libs/cs/byte_range.h"
#include "tender/libs/cs/name_array.h"

namespace pelmo {

class MainCert;
class AttrCert;

class CertBase : public RefCounted {
 public:
  CertBase() { touchNewCounter(); }
  virtual CertHandle getHandle() { return {nullptr, nullptr}; }
  virtual MainCert* asMainCert() { return nullptr; }
  virtual AttrCert* asAttrCert() { return nullptr; }
  RefPtr<SharedBytes> sharedData;
};

class MainCert final : public CertBase {
 public:
  MainCert() { reset(); }
  CertHandle getHandle() override;
  MainCert* asMainCert() override { return this; }

  void reset();
  // DER, PEM or bare base64; false when the bytes are not a certificate the parser accepts.
  bool parse(PelmoBuffer_C input);
  PelmoBuffer_C getBuffer(int type) const;
  EncodedString encodedString(int type) const;
  bool fillNameArray(int type, PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn,
                     void* nameContext) const;
  bool getPublicKey(PelmoOutput_C modulus, PelmoOutput_C exponent) const;
  bool applyPublicKey(PelmoOutput_C out, const unsigned char* data, unsigned length) const;
  bool verifyData(PelmoOid_C oid, const unsigned char* data, unsigned length, int hashFirst,
                  const unsigned char* signature, unsigned signatureLength) const;

  ByteRange notBefore, notAfter, tbsCertificate, version, serialNumber, signatureAlgorithm, pathLength,
      reservedPart;
  std::vector<std::string> crlDistributionUrls;
  ByteRange publicKey, subjectKeyId, authorityKeyId, caPolicyUrl, subjectSerialNumber, issuer, subject,
      signatureValue, certGenerationDate, restriction, pseudonym, monetaryLimit, subjectDirectoryAttributes,
      qcStatements;
  int retentionPeriod = -1;
  uint8_t qcCompliance = 0;
  NameArray issuerName, subjectName;
  int keyUsage = -1;
  uint8_t restricted = 0;
  ByteRange validityModel;
  // An extension marked critical that this library does not read (RFC 5280 4.2).
  uint8_t unknownCritical = 0;
};

// A reference-holding pointer to a parsed certificate, or null.
RefPtr<MainCert> createMainCert(const unsigned char* begin, const unsigned char* end);

const CertFunctions& certFunctions();

}  // namespace pelmo
