// MainCert: parse, parts, texts, names, the RSA public operation and signature check.
#include "tender/libs/cs/main_cert.h"

#include <cstring>
#include <iostream>

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>

#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/util/base64.h"
#include "tender/libs/ver/hash_factory.h"

namespace pelmo {
namespace {

// Turns certificate bytes into a MainCert and serves its parts through a function table whose
// slots take an untyped object pointer. parse fills a shared block and hands it to CertParser; the
// getters then answer from the parsed fields by number. A signature check runs from verifyData
// through applyPublicKey to getPublicKey, and compares the recovered block with one built from the
// digest. Key numbers and RSA results travel through output callbacks, and exceptions in parsing
// or checking end as a false result.
void appendVector(void* context, const char* data, int length) {
  if (length > 0) {
    auto* v = static_cast<std::vector<unsigned char>*>(context);
    v->insert(v->end(), data, data + length);
  }
}
// Paired with a vector's address this forms a PelmoOutput_C, so {&n, kVectorSink} appends whatever
// is written to n. The function sits in slot 0 and the other slots stay null.
const void* const kVectorSink[4] = {reinterpret_cast<const void*>(&appendVector), nullptr, nullptr, nullptr};

const unsigned char kYes[] = "yes";

// The pointer may be null or another kind of CertBase, whose asMainCert answers null. The table
// functions that need a MainCert go through here and return a neutral result on null.
MainCert* cert(void* o) { return static_cast<CertBase*>(o) ? static_cast<CertBase*>(o)->asMainCert() : nullptr; }

// Without a MainCert both outputs stay untouched. Otherwise each requested one is first set to the
// default DateTime, which is what an absent date leaves behind.
void certGetValidity(void* o, DateTime* notBefore, DateTime* notAfter) {
  MainCert* c = cert(o);
  if (!c) return;
  auto decode = [](const ByteRange& r, DateTime* out) {
    if (!out) return;
    *out = DateTime{};
    // Tag 24 is GeneralizedTime with a four-digit year, while UTCTime (23) has two digits, so the
    // decoder must be told which form it reads.
    if (!r.empty()) ASNUtil::decodeTime(*out, r.data(), r.data() + r.size(), r.asnType == 24);
  };
  decode(c->notBefore, notBefore);
  decode(c->notAfter, notAfter);
}
// No MainCert gives 0, but a MainCert whose key usage was not set since reset gives -1.
int certGetUsageBits(void* o) { return cert(o) ? cert(o)->keyUsage : 0; }
int certGetRetentionPeriod(void* o) { return cert(o) ? cert(o)->retentionPeriod : -1; }
// Table functions with a status turn the method's bool into 0 for success and -1 for failure, so
// the result must not be tested as a bool.
int certApplyPublicKey(void* o, PelmoOutput_C out, const unsigned char* data, unsigned length) {
  return cert(o) && cert(o)->applyPublicKey(out, data, length) ? 0 : -1;
}
int certGetPublicKey(void* o, PelmoOutput_C modulus, PelmoOutput_C exponent) {
  return cert(o) && cert(o)->getPublicKey(modulus, exponent) ? 0 : -1;
}
// The bool of fillNameArray is dropped here; a caller of the table sees the outcome only through
// its callbacks.
void certFillNameArray(void* o, int type, PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn,
                       void* nameContext) {
  if (cert(o)) cert(o)->fillNameArray(type, valueFn, valueContext, nameFn, nameContext);
}
EncodedString certEncodedString(void* o, int type) {
  return cert(o) ? cert(o)->encodedString(type) : EncodedString{nullptr, 0, 0};
}
int certVerifyData(void* o, PelmoOid_C oid, const unsigned char* data, unsigned length, int hashFirst,
                   const unsigned char* signature, unsigned signatureLength) {
  return cert(o) && cert(o)->verifyData(oid, data, length, hashFirst, signature, signatureLength) ? 0 : -1;
}
PelmoBuffer_C certGetBuffer(void* o, int type) { return cert(o) ? cert(o)->getBuffer(type) : PelmoBuffer_C{nullptr, 0}; }
void* certAddRef(void* o) {
  if (!o) return nullptr;
  static_cast<CertBase*>(o)->addRef();
  return o;
}
void certRelease(void* o) {
  if (o) static_cast<CertBase*>(o)->release();
}

// Filled by position, so the order must follow the fields of CertFunctions.
const CertFunctions kCertFunctions = {&certGetValidity,   &certGetUsageBits,  &certGetRetentionPeriod,
                                      &certApplyPublicKey, &certGetPublicKey, &certFillNameArray,
                                      &certEncodedString, &certVerifyData,    &certGetBuffer,
                                      &certAddRef,        &certRelease};

}  // namespace

const CertFunctions& certFunctions() { return kCertFunctions; }

// Adds no reference. Whoever keeps the handle beyond the life of the current owner must take one
// through the table's certAddRef.
CertHandle MainCert::getHandle() { return {this, &kCertFunctions}; }

void MainCert::reset() {
  version.unset();
  serialNumber.unset();
  signatureAlgorithm.unset();
  pathLength.unset();
  reservedPart.unset();
  retentionPeriod = -1;
  keyUsage = -1;
  qcCompliance = 0;
  restricted = 0;
  issuerName.clear();
  subjectName.clear();
}

bool MainCert::parse(PelmoBuffer_C input) {
  reset();
  // A new block for each parse leaves an earlier one, which others may still share, unchanged.
  sharedData = RefPtr<SharedBytes>(PELMO_NEW SharedBytes);
  try {
    const char* text = reinterpret_cast<const char*>(input.data);
    const CharRange range{text, text ? text + input.length : text};
    std::vector<unsigned char> decoded;
    // Base64 has to be tried first, because the other branch takes any bytes as they are. Decoded
    // bytes count only if the decoder reports success and produced some; null input leaves the
    // block empty.
    if (input.data && decodeBase64({&decoded, kVectorSink}, &range) != 0 && !decoded.empty())
      sharedData->bytes = std::move(decoded);
    else if (input.data)
      sharedData->bytes.assign(input.data, input.data + input.length);
    return CertParser::parse(*this);
  } catch (const std::exception&) {
    return false;
  }
}

PelmoBuffer_C MainCert::getBuffer(int type) const {
  switch (type) {
    case 1: return version.buffer();
    case 2: return signatureAlgorithm.buffer();
    case 5: return pathLength.buffer();
    case 6: return subjectKeyId.buffer();
    case 7: return authorityKeyId.buffer();
    case 8: return reservedPart.buffer();
    case 9: return serialNumber.buffer();
    case 10: return publicKey.buffer();
    case 11: return tbsCertificate.buffer();
    // The whole certificate as it was parsed: for PEM or base64 input these are the decoded bytes,
    // not the text.
    case 12:
      return sharedData && !sharedData->bytes.empty()
                 ? PelmoBuffer_C{sharedData->bytes.data(), static_cast<uint32_t>(sharedData->bytes.size())}
                 : PelmoBuffer_C{nullptr, 0};
    case 13: return issuer.buffer();
    case 14: return subject.buffer();
    case 15: return qcStatements.buffer();
    case 16: return signatureValue.buffer();
    case 17: return monetaryLimit.buffer();
    case 18: return subjectDirectoryAttributes.buffer();
    case 19: return validityModel.buffer();
    default: return {nullptr, 0};
  }
}

EncodedString MainCert::encodedString(int type) const {
  // Length 3 leaves out the terminating zero, and 19 is the tag of PrintableString. The array is
  // static, so the pointer stays valid after the return.
  const EncodedString yes{kYes, 3, 19};
  switch (type) {
    // The primary value is the one with the lowest attribute code: a name with O (3) and OU (2)
    // but no CN gives OU.
    case 1: return issuerName.primary();
    case 2: return subjectName.primary();
    case 3: return subjectName.attributeValue(kCommonName);
    case 4: return subjectName.attributeValue(kOrganization);
    case 5: return subjectName.attributeValue(kOrganizationalUnit);
    case 6: return subjectName.attributeValue(kEmail);
    case 7: return subjectName.surname.encoded();
    case 8: return subjectName.givenName.encoded();
    case 9: return subjectSerialNumber.encoded();
    case 10: return pseudonym.encoded();
    case 11: return caPolicyUrl.encoded();
    case 12: return certGenerationDate.encoded();
    // A flag that is not set gives a null string; there is no text for "no".
    case 13: return restricted ? yes : EncodedString{nullptr, 0, 0};
    case 14: return restriction.encoded();
    case 15: return qcCompliance ? yes : EncodedString{nullptr, 0, 0};
    default: return {nullptr, 0, 0};
  }
}

bool MainCert::fillNameArray(int type, PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn,
                             void* nameContext) const {
  switch (type) {
    case 1: return issuerName.fillAttributes(valueFn, valueContext, nameFn, nameContext);
    case 2: return subjectName.fillAttributes(valueFn, valueContext, nameFn, nameContext);
    case 3: return issuerName.fillNamedValues(valueFn, valueContext, nameFn, nameContext);
    case 4: return subjectName.fillNamedValues(valueFn, valueContext, nameFn, nameContext);
    default:
      std::cout << "******fillNameArray********" << '\n';
      return false;
  }
}

bool MainCert::getPublicKey(PelmoOutput_C modulus, PelmoOutput_C exponent) const {
  return CertParser::readRsaPublicKey(*this, modulus, exponent);
}

bool MainCert::applyPublicKey(PelmoOutput_C out, const unsigned char* data, unsigned length) const {
  try {
    std::vector<unsigned char> n, e;
    if (!getPublicKey({&n, kVectorSink}, {&e, kVectorSink}) || n.empty() || e.empty()) return false;
    CryptoPP::RSAFunction rsa;
    rsa.Initialize(CryptoPP::Integer(n.data(), n.size()), CryptoPP::Integer(e.data(), e.size()));
    const CryptoPP::Integer x(data, length);
    const CryptoPP::Integer y = rsa.ApplyFunction(x);
    const std::size_t bytes = y.MinEncodedSize();
    // A result wider than the input would not fit the block below, and zero is refused as well.
    if (y.IsZero() || bytes > length) return false;
    std::vector<unsigned char> block(length);
    // Encode pads on the left to the full input length. A block starting 00 01 from a 256-byte
    // signature has a minimal size of 255, and the lost leading zero comes back here.
    y.Encode(block.data(), block.size());
    writeOutput(out, block.data(), static_cast<int>(block.size()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// With hashFirst set, data is the message and is hashed here; otherwise data already is the
// digest.
bool MainCert::verifyData(PelmoOid_C oidArg, const unsigned char* data, unsigned length, int hashFirst,
                          const unsigned char* signature, unsigned signatureLength) const {
  try {
    const OIDVector digestOid = signatureDigestOid(OIDVector(oidArg.components, oidArg.count));
    // MD2 and MD5 signatures are forgeable (RFC 6149, RFC 6151).
    const std::string dotted = digestOid.toString();
    // Stands before the hashing branch so that it also applies to a digest computed by the caller.
    if (dotted == "1.2.840.113549.2.2" || dotted == "1.2.840.113549.2.5") return false;
    std::vector<unsigned char> digest;
    if (hashFirst) {
      HashHandle h = createHash(digestOid);
      if (!h.functions) return false;
      h.functions->update(h.holder, data, length);
      // final writes into this buffer, so it needs its full size beforehand.
      digest.resize(h.functions->digestSize(h.holder));
      h.functions->final(h.holder, digest.data());
      h.functions->release(h.holder);
    } else {
      digest.assign(data, data + length);
    }
    std::vector<unsigned char> recovered;
    if (!applyPublicKey({&recovered, kVectorSink}, signature, signatureLength)) return false;
    ByteString expected;
    // The expected block is built to the recovered length, which equals signatureLength. Comparing
    // whole blocks, instead of picking the digest out of the recovered one, makes a difference in
    // any byte fail, padding included.
    if (!makeSignatureBlock(digestOid, {byteStringSink(expected), digest.data(),
                                        static_cast<unsigned>(digest.size()),
                                        static_cast<unsigned>(recovered.size())}))
      return false;
    return expected.size() == recovered.size() &&
           std::memcmp(expected.data(), recovered.data(), recovered.size()) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// end must not lie before begin, since the difference becomes an unsigned 32-bit length. Refused
// input gives an empty pointer, so callers test the result before use.
RefPtr<MainCert> createMainCert(const unsigned char* begin, const unsigned char* end) {
  RefPtr<MainCert> c(PELMO_NEW MainCert);
  if (!c->parse({begin, static_cast<uint32_t>(end - begin)})) return {};
  return c;
}

}  // namespace pelmo
