// AttrCert parsing and the certificate factories inside the library.
#include "tender/libs/cs/attr_cert.h"

#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/util/base64.h"

namespace pelmo {
namespace {

// The write function for decodeBase64(): context is the vector that receives the bytes, and empty
// pieces are passed over.
void appendVector(void* context, const char* data, int length) {
  if (length > 0) {
    auto* v = static_cast<std::vector<unsigned char>*>(context);
    v->insert(v->end(), data, data + length);
  }
}
const void* const kVectorSink[4] = {reinterpret_cast<const void*>(&appendVector), nullptr, nullptr, nullptr};

}  // namespace

// Base64 is tried first. If decoding fails or yields nothing, the input bytes themselves are taken
// as DER, so the caller need not know the form.
bool AttrCert::parse(PelmoBuffer_C input) {
  // A new block for each parse: ranges still held from an earlier one keep their own bytes.
  sharedData = RefPtr<SharedBytes>(PELMO_NEW SharedBytes);
  try {
    const char* text = reinterpret_cast<const char*>(input.data);
    const CharRange range{text, text ? text + input.length : text};
    std::vector<unsigned char> decoded;
    if (input.data && decodeBase64({&decoded, kVectorSink}, &range) != 0 && !decoded.empty())
      sharedData->bytes = std::move(decoded);
    else if (input.data)
      sharedData->bytes.assign(input.data, input.data + input.length);
    return CertParser::parseAttributeCertificate(*this);
  } catch (const std::exception&) {
    return false;
  }
}

RefPtr<AttrCert> createAttrCert(const unsigned char* begin, const unsigned char* end) {
  try {
    RefPtr<AttrCert> c(PELMO_NEW AttrCert);
    // The length goes into 32 bits, so the input must be shorter than 4 GiB. A failed parse gives
    // null, not a half-filled object.
    if (!c->parse({begin, static_cast<uint32_t>(end - begin)})) return {};
    return c;
  } catch (const std::exception&) {
    return {};
  }
}

RefPtr<CertBase> parseAnyCert(const unsigned char* begin, const unsigned char* end) {
  if (RefPtr<MainCert> c = createMainCert(begin, end)) return RefPtr<CertBase>(c.get());
  if (RefPtr<AttrCert> a = createAttrCert(begin, end)) return RefPtr<CertBase>(a.get());
  return {};
}

}  // namespace pelmo
