// Distinguished names: reading, text, the entry equality rule, attribute values and writing.
#include "core/cert/name.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cert/tests/cert_test_util.h"

namespace {

using namespace qem::cert::test;

// The tests build DER names by nesting Tlv calls, load them with ReadDer, and compare counts, ids,
// text and rewritten bytes with literal expectations. Attribute makes the inner SEQUENCE of an OID
// and a tagged value. Entry reads one such SEQUENCE alone, while the tests of whole names put it
// into a SET inside the outer SEQUENCE. Each test builds its own objects, so the order in which
// they run does not matter.
std::string Attribute(const char* oid, unsigned tag, std::string_view value) {
  return Tlv(0x30, Oid(oid) + Tlv(tag, value));
}

const char kCn[] = "2.5.4.3";
const char kO[] = "2.5.4.10";
const char kC[] = "2.5.4.6";

// EXPECT_EQ and not ASSERT_EQ, because the ASSERT macros return without a value and do not compile
// in a function that returns an entry. After a failed read the entry is still handed back.
CqemNameEntry Entry(const char* oid, unsigned tag, std::string_view value) {
  CqemNameEntry entry;
  EXPECT_EQ(entry.ReadDer(Bytes(Attribute(oid, tag, value))), QEM_S_OK);
  return entry;
}

TEST(Name, ReadsEveryAttributeOfEveryRdnInOrder) {
  // A multi-valued first RDN, a non-OID attribute that is dropped, and a stray element after
  // the last SET that ends the walk.
  const std::string der = Tlv(
      0x30, Tlv(0x31, Attribute(kCn, 0x0C, "J\xC3\xB6rg") + Attribute(kO, 0x13, "Firma")) +
                Tlv(0x31, Tlv(0x30, Tlv(0x13, "no OID"))) + Tlv(0x31, Attribute(kC, 0x13, "DE")) +
                Tlv(0x02, "\x01") + Tlv(0x31, Attribute(kCn, 0x13, "after")));
  CqemName name;
  ASSERT_EQ(name.ReadDer(Bytes(der)), 1u);
  // Two entries come from the first SET, none from the SET without an OID and one from the third.
  // The INTEGER (0x02) stops the walk, so the CN "after" is not counted.
  ASSERT_EQ(name.GetCount(), 3u);
  EXPECT_EQ(name.GetAt(0)->m_lAttributeId, 1001);
  EXPECT_EQ(name.GetAt(1)->m_lAttributeId, 1006);
  EXPECT_EQ(name.GetAt(2)->m_lAttributeId, 1013);
  // m_value keeps the complete element: tag 0x13, length 5, then the five letters.
  EXPECT_EQ(ToStd(name.GetAt(1)->m_value), Tlv(0x13, "Firma"));
  // The stored image is the whole input, including the elements that gave no entry.
  EXPECT_EQ(ToStd(name.m_der), der);

  CqemString text;
  EXPECT_EQ(name.GetText(text), 1u);
  EXPECT_EQ(ToStd(text), "CN = J\xC3\xB6rg\r\nO = Firma\r\nC = DE\r\n");
}

TEST(Name, EmptyNamesAndOtherElements) {
  CqemName name;
  ASSERT_EQ(name.ReadDer(Bytes(Hex("30 00"))), 1u);
  EXPECT_EQ(name.GetCount(), 0u);
  EXPECT_EQ(ToStd(name.m_der), Hex("30 00"));
  // The old content shows that GetText replaces the string and does not append, even when there is
  // nothing to write.
  CqemString text("stale");
  EXPECT_EQ(name.GetText(text), 1u);
  EXPECT_EQ(text.GetLength(), 0u);

  // A good name is loaded first, so that the rejected read below has entries and an image to act
  // on.
  ASSERT_EQ(name.ReadDer(Bytes(Tlv(0x30, Tlv(0x31, Attribute(kCn, 0x13, "x"))))), 1u);
  EXPECT_EQ(name.ReadDer(Bytes(Tlv(0x31, Attribute(kCn, 0x13, "x")))), 0u);
  EXPECT_EQ(name.GetCount(), 0u);                          // entries deleted
  // The rejected input begins with 0x31, so a first byte of 0x30 can only come from the name read
  // before it.
  EXPECT_EQ(ToStd(name.m_der).substr(0, 1), "\x30");       // the old image kept
  // The header announces five content bytes, but only two follow.
  EXPECT_EQ(name.ReadDer(Bytes(Hex("30 05 31 03"))), 0u);  // cut off
}

TEST(NameEntry, EqualityRule) {
  struct Case {
    const char* name;
    CqemNameEntry a;
    CqemNameEntry b;
    bool equal;
  };
  // Equal entries need the same attribute type and the same string tag. PrintableString ignores
  // case, yet the number of spaces counts: "a  b c" and "a b  c" both have three and match, "Max
  // M" has one more than "Max M" and does not. UTF8String values match only byte for byte.
  const Case kCases[] = {
      {"PrintableString, case differs", Entry(kCn, 0x13, "Max Mustermann"),
       Entry(kCn, 0x13, "MAX mustermann"), true},
      {"PrintableString, runs of spaces fall differently", Entry(kCn, 0x13, "a  b c"),
       Entry(kCn, 0x13, "a b  c"), true},
      {"PrintableString, two spaces against one", Entry(kCn, 0x13, "Max  M"),
       Entry(kCn, 0x13, "Max M"), false},
      {"UTF8String, case differs", Entry(kCn, 0x0C, "Max"), Entry(kCn, 0x0C, "max"), false},
      {"UTF8String, same bytes", Entry(kCn, 0x0C, "M\xC3\xBC"), Entry(kCn, 0x0C, "M\xC3\xBC"),
       true},
      {"PrintableString against UTF8String", Entry(kCn, 0x13, "Max"), Entry(kCn, 0x0C, "max"),
       false},
      {"PrintableString against UTF8String, same text", Entry(kCn, 0x13, "Max"),
       Entry(kCn, 0x0C, "Max"), false},
      {"PrintableString against T61String", Entry(kCn, 0x13, "Max"), Entry(kCn, 0x14, "Max"),
       false},
      {"different attribute types", Entry(kCn, 0x13, "Max"), Entry(kO, 0x13, "Max"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.IsEqual(c.b), c.equal);
  }
}

TEST(Name, EqualityOfWholeNames) {
  auto read = [](const std::string& der) {
    auto name = std::make_unique<CqemName>();
    EXPECT_EQ(name->ReadDer(Bytes(der)), 1u);
    return name;
  };
  const auto empty = read(Hex("30 00"));
  const auto one = read(Tlv(0x30, Tlv(0x31, Attribute(kCn, 0x13, "Max"))));
  const auto upper = read(Tlv(0x30, Tlv(0x31, Attribute(kCn, 0x13, "MAX"))));
  const auto two = read(
      Tlv(0x30, Tlv(0x31, Attribute(kCn, 0x13, "Max")) + Tlv(0x31, Attribute(kC, 0x13, "DE"))));
  EXPECT_TRUE(empty->IsEqual(*read(Hex("30 00"))));
  EXPECT_TRUE(one->IsEqual(*upper));
  // The shorter name is the beginning of the longer one. Both directions are checked, because a
  // comparison that stops at the end of its own entries would accept one of them.
  EXPECT_FALSE(one->IsEqual(*two));
  EXPECT_FALSE(two->IsEqual(*one));
  EXPECT_FALSE(empty->IsEqual(*one));
}

TEST(Name, NthValueOfAnAttribute) {
  CqemName name;
  ASSERT_EQ(name.ReadDer(Bytes(Tlv(0x30, Tlv(0x31, Attribute(kCn, 0x13, "A")) +
                                             Tlv(0x31, Attribute(kO, 0x13, "X")) +
                                             Tlv(0x31, Attribute(kCn, 0x0C, "B\xC3\xA4"))))),
            1u);
  struct Case {
    LONG id;
    WORD n;
    DWORD result;
    const char* text;
  };
  // n counts from zero, and the result is the number of matching entries passed until the value
  // was found or the name ended. With two CNs, n = 1 gives 2 and the second value, while n = 2
  // also gives 2 but an empty text. A value was found exactly when the result is n + 1.
  const Case kCases[] = {
      {1001, 0, 1, "A"}, {1001, 1, 2, "B\xC3\xA4"}, {1001, 2, 2, ""},
      {1006, 0, 1, "X"}, {1006, 1, 1, ""},          {1013, 0, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.id << "/" << c.n);
    CqemString out("stale");
    EXPECT_EQ(name.GetNthValue(c.id, out, c.n), c.result);
    EXPECT_EQ(ToStd(out), c.text);
  }
}

TEST(Name, WritesOneRdnPerEntry) {
  const std::string single = Tlv(
      0x30, Tlv(0x31, Attribute(kCn, 0x0C, "J\xC3\xB6rg")) + Tlv(0x31, Attribute(kC, 0x13, "DE")));
  const std::string multi =
      Tlv(0x30, Tlv(0x31, Attribute(kCn, 0x0C, "J\xC3\xB6rg") + Attribute(kC, 0x13, "DE")));
  // Both inputs must give the same output, so the grouping of a multi-valued RDN is lost in
  // WriteDer. For such a name the result differs from the bytes that were read.
  for (const std::string& der : {single, multi}) {
    CqemName name;
    ASSERT_EQ(name.ReadDer(Bytes(der)), 1u);
    CqemString out;
    ASSERT_EQ(name.WriteDer(out), 1u);
    EXPECT_EQ(ToStd(out), single);
  }
  // A name that was never read writes the same empty SEQUENCE that ReadDer accepts.
  CqemName empty;
  CqemString out;
  ASSERT_EQ(empty.WriteDer(out), 1u);
  EXPECT_EQ(ToStd(out), Hex("30 00"));
}

}  // namespace
