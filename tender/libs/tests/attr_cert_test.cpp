// Attribute certificates: DER, base64 and the wrapper form give the same parts.
#include <gtest/gtest.h>

#include <string>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/cs/attr_cert.h"
#include "testing/attribute_certificate.h"
#include "testing/bytes.h"

namespace pelmo {
namespace {

using qem::testing::Hex;
using qem::testing::Tlv;

// An empty range becomes "" without its data pointer being read, so in parts() an absent value and
// an empty one look the same.
std::string text(const ByteRange& r) { return r.empty() ? "" : std::string(reinterpret_cast<const char*>(r.data()), r.size()); }
std::string text(const EncodedString& s) {
  return s.text ? std::string(reinterpret_cast<const char*>(s.text), s.length) : "";
}

// Takes three bytes at a time and writes four characters, with '=' where the last group is short.
// A new line follows every 48 input bytes, which is 64 characters, the line length PEM uses.
std::string base64(const std::string& bytes) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The bytes fill a 24-bit group from the top and missing ones stay zero. The single byte 07
    // gives 0x070000, whose first two sixes are 1 and 48, so the output is "Bw==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += a[v >> 18 & 63];
    out += a[v >> 12 & 63];
    out += i + 1 < bytes.size() ? a[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? a[v & 63] : '=';
    // i steps by three, so 45, 93 and so on are the starts of the sixteenth group of each line. An
    // input of exactly 48 bytes therefore ends in a line break too.
    if (i % 48 == 45) out += "\n";
  }
  return out;
}

// Flattens a certificate into one string, so that two input forms can be compared with a single
// EXPECT_EQ and a failure shows every value at once. The attributes enter by size only, not by
// content.
std::string parts(const AttrCert& c) {
  return text(c.holderSerialNumber) + "|" + text(c.serialNumber) + "|" + text(c.signatureAlgorithm) + "|" +
         std::to_string(c.attributeInfo.size()) + "|" + text(c.signatureValue) + "|" +
         text(c.holderName.attributeValue(kCommonName)) + "|" + text(c.issuerName.attributeValue(kCommonName)) +
         "|" + text(c.notBefore) + "|" + text(c.notAfter) + "|" + text(c.limitation);
}

// createAttrCert takes a begin and an end pointer. A failed parse shows as an empty RefPtr, which
// is why the tests check the pointer before they use it.
RefPtr<AttrCert> parsed(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return createAttrCert(p, p + bytes.size());
}

TEST(AttrCert, FormsGiveTheSameParts) {
  // This name belongs to the holder side: the same bytes are searched for below inside the holder
  // field. The attribute certificate's own issuer has the common name "AA".
  const std::string issuerName =
      Tlv(0x30, Tlv(0x31, Tlv(0x30, Tlv(0x06, Hex("550403")) + Tlv(0x0C, "Quillbox Test Qualified CA 1"))));
  const std::string der = qem::testing::AttributeCertificate(issuerName, Tlv(0x02, "\x30\x01"), "\x07");
  RefPtr<AttrCert> c = parsed(der);
  ASSERT_TRUE(c) << ASNBuild::lastError();
  // The attribute size is taken from c itself and so is left open here; the other nine parts are
  // fixed. The signature value is the single byte 11, because the leading byte of a BIT STRING
  // counts unused bits and is not part of the value.
  EXPECT_EQ(parts(*c), std::string("\x30\x01|\x07|") + Hex("2a864886f70d01010b") + "|" +
                           std::to_string(c->attributeInfo.size()) + "|" + std::string("\x11", 1) +
                           "|Quillbox Test Qualified CA 1|AA|20240101000000Z|20400101000000Z|Prokurist");
  // These are universal ASN.1 tag numbers: 3 is BIT STRING and 16 is SEQUENCE, without the
  // constructed bit that makes the encoded byte 0x30.
  EXPECT_EQ(c->signatureValue.asnType, 3);
  EXPECT_EQ(c->attributeInfo.asnType, 16);
  const std::string armoured = "-----BEGIN ATTRIBUTE CERTIFICATE-----\n" + base64(der) +
                               "\n-----END ATTRIBUTE CERTIFICATE-----\n";
  // The wrapper is a SEQUENCE of an object identifier followed directly by the certificate, with
  // no further tag around it.
  const std::string wrapped = Tlv(0x30, Tlv(0x06, Hex("2a864886f70d010702")) + der);
  for (const std::string& form : {base64(der), armoured, wrapped}) {
    RefPtr<AttrCert> other = parsed(form);
    ASSERT_TRUE(other);
    EXPECT_EQ(parts(*other), parts(*c));
  }
  // The explicit holder form, [0] { SEQUENCE { GeneralNames, serial } }, reads the same.
  const std::string serial = Tlv(0x02, "\x30\x01");
  const std::string implicitHolder = Tlv(0xA0, Tlv(0x30, Tlv(0xA4, issuerName)) + serial);
  const std::string explicitHolder = Tlv(0xA0, Tlv(0x30, Tlv(0x30, Tlv(0xA4, issuerName)) + serial));
  // Strips the tag and length of one element. With the high bit set, the low seven bits of the
  // length byte count the length bytes that follow: 30 82 xx xx has 0x82, so 2 + 2 = 4 bytes go.
  auto content = [](const std::string& tlv) {
    const unsigned char l = static_cast<unsigned char>(tlv[1]);
    return tlv.substr(l & 0x80 ? 2 + (l & 0x7F) : 2);
  };
  std::string outer = content(der);
  // Cuts the signature algorithm (15 bytes) and the signature BIT STRING (4 bytes) off the end,
  // which leaves the Info element alone. The two-byte strings need an explicit length because they
  // contain a zero byte.
  std::string info = outer.substr(0, outer.size() - (Tlv(0x30, Tlv(0x06, Hex("2a864886f70d01010b")) + std::string("\x05\x00", 2)).size() + Tlv(0x03, std::string("\x00\x11", 2)).size()));
  const std::string tail = outer.substr(info.size());
  std::string infoContent = content(info);
  // If the implicit holder were not found, replace() would throw for the npos position, so a
  // changed builder cannot pass unnoticed. The new holder is longer, hence both enclosing
  // SEQUENCEs are built again with fresh lengths.
  infoContent.replace(infoContent.find(implicitHolder), implicitHolder.size(), explicitHolder);
  RefPtr<AttrCert> explicitForm = parsed(Tlv(0x30, Tlv(0x30, infoContent) + tail));
  ASSERT_TRUE(explicitForm) << ASNBuild::lastError();
  EXPECT_EQ(text(explicitForm->holderSerialNumber), "\x30\x01");
  EXPECT_EQ(text(explicitForm->holderName.attributeValue(kCommonName)), "Quillbox Test Qualified CA 1");
  // The later form opens Info with a version INTEGER: the holder [0] is missing.
  const std::string versioned = Tlv(0x30, Tlv(0x30, Tlv(0x02, "\x01") + der.substr(4)));
  EXPECT_FALSE(parsed(versioned));
  // A certificate is not an attribute certificate, but parseAnyCert takes either.
  EXPECT_FALSE(parsed(Hex("3003020105")));
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  RefPtr<CertBase> any = parseAnyCert(p, p + der.size());
  ASSERT_TRUE(any);
  EXPECT_TRUE(any->asAttrCert());
  // Code that holds a CertBase cannot count on a handle object being there, since an attribute
  // certificate has none.
  EXPECT_EQ(any->getHandle().object, nullptr);
}

}  // namespace
}  // namespace pelmo
