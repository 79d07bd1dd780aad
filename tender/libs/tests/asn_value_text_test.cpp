// Display texts of ASN.1 values by universal type, OID and digest names, hexadecimal input.
#include <gtest/gtest.h>

#include <string>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/asn/sink_read_action.h"
#include "tender/libs/util/byte_sink.h"
#include "tender/libs/util/input.h"

namespace pelmo {
namespace {

// called keeps an empty text apart from no text at all, since toText may end without calling back.
struct Result {
  bool called = false;
  std::u16string text;
};

// The lambda captures nothing, so it can serve as a plain function pointer; r travels as the
// context argument. Each use also checks that toText returns true exactly when it called back.
Result textOf(int type, const std::string& content, bool oidNames = false) {
  Result r;
  const auto* p = reinterpret_cast<const unsigned char*>(content.data());
  const bool ok = ASNDecoder::toText(
      &r,
      [](void* c, const char16_t* t) {
        static_cast<Result*>(c)->called = true, static_cast<Result*>(c)->text = t;
      },
      type, p, p + content.size(), oidNames);
  EXPECT_EQ(ok, r.called);
  return r;
}

TEST(ValueTexts, ByUniversalType) {
  struct Case {
    const char* name;
    int type;
    std::string content;
    std::u16string text;
  };
  // Integer FF reads as 255, not -1, because the text treats the content as unsigned. In T.61, C8
  // is a diaeresis placed before its letter: it joins the "u", is dropped before "x" and vanishes
  // at the end. BMP text is read high octet first, so 20 AC is the euro sign.
  const Case cases[] = {
      {"octet string", 4, "\x01\xAB", u"01 ab "},
      {"octet string empty", 4, "", u""},
      {"bit string", 3, "\x06\xC0", u"11"},
      {"boolean empty", 1, "", u"false"},
      {"boolean", 1, "\x01", u"true"},
      {"null", 5, "", u"NULL"},
      {"null with content", 5, std::string("\0", 1), u"*****NULL*****"},
      {"integer unsigned", 2, "\xFF", u"255"},
      {"integer empty", 2, "", u"0"},
      {"t61 umlaut", 20, "M\xC8un", u"M\u00FCn"},
      {"t61 trailing diaeresis", 20, "ab\xC8", u"ab"},
      {"t61 other", 20, "\xC8xy", u"xy"},
      {"utf8", 12, "\xC3\xA4", u"\u00E4"},
      {"utf8 cut", 12, "\xC3", std::u16string{char16_t(0xDBFF), char16_t(0xDEC3)}},
      {"utf8 supplementary", 12, "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"bmp", 30, std::string("\x00\x41\x20\xAC", 4), u"A\u20AC"},
      {"printable", 19, "Ab 1", u"Ab 1"},
      {"utc time", 23, "260105070809Z", u"05.01.2026 07:08:09"},
      {"generalized time", 24, "20260105070809Z", u"05.01.2026 07:08:09"},
      {"oid", 6, "\x2A\x86\x48", u"1.2.840"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = textOf(c.type, c.content);
    EXPECT_TRUE(r.called);
    EXPECT_EQ(r.text, c.text);
  }
  EXPECT_FALSE(textOf(3, "").called);          // BIT STRING without the unused-bit count
  EXPECT_FALSE(textOf(12, "").called);         // empty UTF8String
  EXPECT_EQ(textOf(3, "\x09\xFF").text, u"");  // more unused bits than bits
}

TEST(ValueTexts, OidAndDigestNames) {
  EXPECT_EQ(oidName(OIDVector::fromDotted("7.2.3")), "+7+2+3");  // unknown from the first component
  // 1.2 is known as "member", so only the 3 is left as a number.
  EXPECT_EQ(oidName(OIDVector::fromDotted("1.2.3")), "member+3");
  EXPECT_EQ(oidName(OIDVector()), "");
  EXPECT_EQ(digestAlgorithmName(OIDVector::fromDotted("2.16.840.1.101.3.4.2.1")), "SHA256");
  EXPECT_EQ(digestAlgorithmName(OIDVector::fromDotted("1.3.14.3.2.26")), "SHA1");
  EXPECT_EQ(digestAlgorithmName(OIDVector::fromDotted("1.3.36.3.2.1")), "RIPEMD160");
  // The OID of MD5 gets no digest name, and neither does the beginning of the SHA-256 OID: here
  // the whole OID has to match, unlike in oidName.
  EXPECT_EQ(digestAlgorithmName(OIDVector::fromDotted("1.2.840.113549.2.5")), "");
  EXPECT_EQ(digestAlgorithmName(OIDVector::fromDotted("2.16.840.1.101.3.4.2")), "");
}

// Counts calls apart from bytes, so a test can tell an empty write from none.
struct Bytes final : ByteSink {
  void write(const char* data, unsigned length) override {
    text.append(data, length);
    ++writes;
  }
  std::string text;
  int writes = 0;
};

TEST(ValueTexts, HexadecimalInput) {
  Bytes out;
  // Blanks are skipped, both letter cases are read, and the single "c" at the end is dropped
  // because it has no partner.
  EXPECT_TRUE(ASNUtil::decodeHex(out.asPelmoOutput(), "0a 1B c"));
  EXPECT_EQ(out.text, "\x0A\x1B");
  Bytes bad;
  EXPECT_FALSE(ASNUtil::decodeHex(bad.asPelmoOutput(), "0g"));
  // An invalid letter fails the call before anything reaches the sink, so no partial output has to
  // be undone.
  EXPECT_EQ(bad.writes, 0);
  Bytes skipped;
  // A line break and a byte outside ASCII are passed over, even between the two digits of one
  // byte.
  EXPECT_TRUE(ASNUtil::decodeHex(skipped.asPelmoOutput(),
                                 "\xE4"
                                 "0\n1"));
  EXPECT_EQ(skipped.text, "\x01");
  Bytes empty;
  EXPECT_TRUE(ASNUtil::decodeHex(empty.asPelmoOutput(), ""));
  // Empty input succeeds and still makes one write, of no bytes.
  EXPECT_EQ(empty.writes, 1);
}

TEST(ValueTexts, SinkReadActionStreamsTheContent) {
  Bytes out;
  ASNBuild::Sequence s;
  ASNBuild::OctetString octets;
  // The action hangs on the octet string alone, so the sink gets 01 02 03 without the headers 30
  // 05 and 04 03.
  octets.onRead(static_cast<ASNBuild::ReadAction*>(PELMO_NEW SinkReadAction(out.asPelmoOutput())));
  s.children({&octets});
  const std::string der("\x30\x05\x04\x03\x01\x02\x03", 7);
  MemoryInput in(ByteString(der.data(), der.size()));
  EXPECT_TRUE(ASNBuild::readDocument(in, &s, nullptr)) << ASNBuild::lastError();
  EXPECT_EQ(out.text, std::string("\x01\x02\x03", 3));
  s.unlink();
  octets.unlink();
}

}  // namespace
}  // namespace pelmo
