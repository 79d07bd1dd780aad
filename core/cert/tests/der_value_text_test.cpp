// DER value texts: each element type's text, replace and append, nesting, UTF-8 of every
// string type, and malformed input.
#include "core/base/byte_string.h"

#include <gtest/gtest.h>

#include <string>

#include "core/der/time_value.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/base/der_cursor.h"
#include "core/cert/der_value_text.h"

namespace {

using namespace qem::cert::test;

// A complete element with tag and length, so it can be joined with a value to form an attribute.
const std::string kCommonName = Oid("2.5.4.3");

// The target starts with old text, so each expected value also proves that a call without a cursor
// replaces the target and doesn't append to it. rc may be left out where only the text matters.
std::string DerText(const std::string& der, DWORD* rc = nullptr) {
  CqemString text("stale");
  const DWORD result = CqemSetDerText(text, Bytes(der));
  if (rc) *rc = result;
  return ToStd(text);
}

TEST(DerValueText, ElementTypes) {
  // der may hold several elements in a row. Strings and INTEGERs replace the text gathered so far,
  // as "ja" followed by 7 leaves "7", while an OID appends to it: "x" followed by the common
  // name's OID gives "xCN".
  struct Case {
    const char* name;
    std::string der;
    std::string text;
  };
  // An INTEGER of up to four bytes becomes decimal, a longer one hex with all its bytes. An OCTET
  // STRING is opened if its content is one element and dumped with its own header if not. In
  // T61String 0xC8 is a diaeresis before a vowel, so C8 61 gives ä, but before x it stays the
  // Latin-1 È. The surrogates D83D DE00 join to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, in UTF-8
  // F0 9F 98 80.
  const Case kCases[] = {
      {"BOOLEAN true", Hex("01 01 FF"), "ja"},
      {"BOOLEAN false", Hex("01 01 00"), "nein"},
      {"BOOLEAN of two bytes", Hex("01 02 00 00"), ""},
      {"INTEGER 5", Hex("02 01 05"), "5"},
      {"INTEGER negative", Hex("02 01 FF"), "-1"},
      {"INTEGER four bytes", Hex("02 04 7F FF FF FF"), "2147483647"},
      {"INTEGER of five bytes", Hex("02 05 00 FF FF FF FF"), "0x00FFFFFFFF"},
      {"OCTET STRING around an attribute", Tlv(0x04, Tlv(0x30, kCommonName + Tlv(0x13, "Max"))),
       "CN=Max\r\n"},
      {"OCTET STRING of loose bytes", Hex("04 03 01 02 03"), "04 03 01 02 03 "},
      {"OCTET STRING of two elements", Hex("04 06 02 01 05 02 01 06"), "04 06 02 01 05 02 01 06 "},
      {"nested text behind other text", Hex("01 01 FF 04 05 30 03 02 01 05"), "ja   5\r\n"},
      {"OID", kCommonName, "CN"},
      {"unknown OID", Oid("1.2.3.4"), "1.2.3.4"},
      {"UTF8String", Tlv(0x0C, "J\xC3\xB6rg M\xC3\xBCller"), "J\xC3\xB6rg M\xC3\xBCller"},
      {"UTF8String T.61 diaeresis repaired", Tlv(0x0C, "M\xC3\x88uller K\xC3\x88oln"),
       "M\xC3\xBCller K\xC3\xB6ln"},
      {"UTF8String ill-formed", Tlv(0x0C, "M\xFC"), "M\xEF\xBF\xBD"},
      {"PrintableString", Tlv(0x13, "Max"), "Max"},
      {"IA5String with a Latin-1 byte", Tlv(0x16, "M\xFCller"), "M\xC3\xBCller"},
      {"VisibleString", Tlv(0x1A, "abc"), "abc"},
      {"T61String diaeresis",
       Tlv(0x14,
           "\xC8"
           "a\xC8"
           "A\xC8o\xC8O\xC8u\xC8U"),
       "\xC3\xA4\xC3\x84\xC3\xB6\xC3\x96\xC3\xBC\xC3\x9C"},
      {"T61String sharp s",
       Tlv(0x14,
           "Stra\xFB"
           "e"),
       "Stra\xC3\x9F"
       "e"},
      {"T61String Latin-1",
       Tlv(0x14,
           "M\xFCller \xC9"
           "cole"),
       "M\xC3\xBCller \xC3\x89"
       "cole"},
      {"T61String prefix before another letter", Tlv(0x14, "\xC8x"), "\xC3\x88x"},
      {"BMPString Latin", Hex("1E 04 00 C4 00 D6"), "\xC3\x84\xC3\x96"},
      {"BMPString beyond Latin-1", Hex("1E 04 65 E5 67 2C"), "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"BMPString surrogate pair", Hex("1E 04 D8 3D DE 00"), "\xF0\x9F\x98\x80"},
      {"attribute", Tlv(0x30, kCommonName + Tlv(0x13, "Max")), "CN=Max\r\n"},
      {"attribute with a constructed value",
       Tlv(0x30, kCommonName + Tlv(0x31, Tlv(0x13, "a") + Tlv(0x13, "b"))),
       "CN\r\n   a\r\n   b\r\n"},
      {"two attributes",
       Tlv(0x31, Tlv(0x30, kCommonName + Tlv(0x13, "A")) + Tlv(0x30, kCommonName + Tlv(0x13, "B"))),
       "CN=A\r\nCN=B\r\n"},
      {"INTEGER replaces the text before it", Hex("01 01 FF 02 01 07"), "7"},
      {"string replaces, OID appends", Tlv(0x13, "x") + kCommonName, "xCN"},
      {"[0] primitive", Hex("80 02 01 02"), "80 02 01 02 "},
      {"[1] primitive", Tlv(0x81, "a@b.de"), "a@b.de"},
      {"[2] small INTEGER", Hex("82 02 01 00"), "0x100"},
      {"[2] long INTEGER", Hex("82 05 01 02 03 04 05"), "0x0102030405"},
      {"[6] primitive", Tlv(0x86, "http://x"), "http://x"},
      {"BIT STRING", Hex("03 02 00 80"), "03 02 00 80 "},
      {"a tag 0 ends the input", Hex("00 00 13 01 41"), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts at the failure value, so the check for 1 can't pass by accident. Rows with an empty
    // text expect 1 too: having nothing to show is no error.
    DWORD rc = 0;
    EXPECT_EQ(DerText(c.der, &rc), c.text);
    EXPECT_EQ(rc, 1u);
  }
}

TEST(DerValueText, BmpStringOfOddLengthIsNoText) {
  DWORD rc = 1;
  // The failure also discards "before", the text of the valid element in front. rc starts at 1
  // because 0 is the expected result here.
  EXPECT_EQ(DerText(Tlv(0x13, "before") + Hex("1E 03 00 41 00"), &rc), "");
  EXPECT_EQ(rc, 0u);
}

TEST(DerValueText, GeneralizedTimeInTheDefaultForm) {
  // The expected text comes from CqemTime with an empty format, so this test doesn't depend on how
  // the default form looks. A value that is no time gives an empty text.
  CqemTime time;
  ASSERT_EQ(time.SetText("20240305080706Z"), QEM_S_OK);
  CqemString expected;
  ASSERT_EQ(time.Format(expected, ""), QEM_S_OK);
  EXPECT_EQ(DerText(Tlv(0x18, "20240305080706Z")), ToStd(expected));
  EXPECT_EQ(DerText(Tlv(0x18, "not a time")), "");
}

TEST(DerValueText, WithCursorRendersTheElementContent) {
  const CqemString der = Bytes(Tlv(0x30, Tlv(0x13, "inner")));
  CqemDerCursor c;
  ASSERT_EQ(c.ReadNext(der), 0x30);
  CqemString text;
  // With a cursor only the content of its element is rendered, here the PrintableString inside the
  // SEQUENCE.
  EXPECT_EQ(CqemSetDerText(text, der, &c), 1u);
  EXPECT_EQ(ToStd(text), "inner");
  EXPECT_EQ(CqemSetDerText(text, text), 1u);  // source and target the same string
  EXPECT_EQ(ToStd(text), "");            // "inner" is no DER element
}

TEST(DerValueText, MalformedInputStaysInsideTheBytes) {
  // The innermost element is 13 01 78. It is wrapped 200 times, alternately in an OCTET STRING and
  // a SEQUENCE, so both kinds of nesting count towards the depth limit.
  std::string deep = Tlv(0x13, "x");
  for (int i = 0; i < 200; ++i) deep = Tlv(i % 2 ? 0x30 : 0x04, deep);
  const std::string kCases[] = {
      Hex("30 05 01"),                 // content cut off
      Hex("30 85 00 00 00 00 01 00"),  // five length octets
      Hex("04 84 FF FF FF FF 00"),     // length past the end
      Hex("30 80 13 01 41"),           // indefinite: the rest of the input
      Hex("30 03 13 05 41"),           // inner element past its parent
      Hex("1E 01 41"),
      Hex("14"),
      Hex("FF FF FF FF"),
      deep,
  };
  // No text is expected for these inputs; the loop only has to run through without a bad access.
  for (const std::string& der : kCases) {
    SCOPED_TRACE(testing::PrintToString(der.size()));
    (void)DerText(der);  // AddressSanitizer run: no read outside the bytes
  }
  // Deep nesting ends in a hex dump of the innermost levels instead of recursing on.
  EXPECT_NE(DerText(deep).find("13 01 78 "), std::string::npos);
}

TEST(DerValueText, CodePageConversions) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Both directions give the same result here: well-formed UTF-8 passes unchanged, and a byte that
  // is not part of a valid sequence, such as a lone FC, becomes U+FFFD, the bytes EF BF BD.
  const Case kCases[] = {
      {"M\xC3\xBCller", "M\xC3\xBCller"},
      {"M\xFCller", "M\xEF\xBF\xBDller"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    CqemString s("stale");
    EXPECT_EQ(CqemSetUtf8FromAnsi(s, c.in.data(), static_cast<DWORD>(c.in.size())), QEM_S_OK);
    EXPECT_EQ(ToStd(s), c.out);
    EXPECT_EQ(CqemSetAnsiFromUtf8(s, c.in.data(), static_cast<DWORD>(c.in.size())), QEM_S_OK);
    EXPECT_EQ(ToStd(s), c.out);
  }
  CqemString s("stale");
  // A null pointer counts as empty input even with a length of 5, and the old text is still
  // cleared.
  EXPECT_EQ(CqemSetAnsiFromUtf8(s, nullptr, 5), QEM_S_OK);
  EXPECT_EQ(s.GetLength(), 0u);
}

}  // namespace
