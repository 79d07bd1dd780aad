// The ASN.1 library: headers, OIDs and names, the schema reader, DER output and value texts.
#include <gtest/gtest.h>

#include <string>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/asn/oid_vector.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"

namespace pelmo {
namespace {

using qem::testing::Hex;

// Returns the message of an ASNException, or "" when f throws nothing, so one comparison covers
// both outcomes. Exceptions of other types pass through and fail the test.
std::string thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const ASNException& e) {
    return e.what();
  }
  return "";
}

std::string hexOf(const ByteString& b) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  // The unsigned loop variable keeps bytes from 0x80 up from giving a negative index into d.
  for (unsigned char c : std::string(b.c_str(), b.size())) s += std::string{d[c >> 4], d[c & 15]};
  return s;
}

TEST(AsnTags, HeadersAndLimits) {
  struct Case { const char* name; std::string bytes; const char* error; int32_t length; };
  // In 02 81 80 the octet 81 announces one length octet and 80 is the length 128. The same header
  // without its content is an error, so parseTag also checks the length against the input's end.
  // 80 alone means indefinite and is reported as -1. 2^31 does not fit the int32_t length, and 1f
  // 81 announces a further tag octet that never comes.
  const Case cases[] = {
      {"indefinite", Hex("3080"), "", -1},
      {"long form 128", Hex("028180") + std::string(128, 'x'), "", 128},
      {"long form without content", Hex("028180"), "parseLength 2", 0},
      {"no length octet", Hex("02"), "parseLength 1", 0},
      {"five length octets", Hex("3085 0000000001") + "x", "parseLength 2", 0},
      {"length 2^31", Hex("3084 80000000") + "x", "parseLength 2", 0},
      {"high tag truncated", Hex("1f81"), "parseType", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    ASNTag tag;
    int32_t length = 0;
    const std::string error = thrown([&] { parseTag(tag, p, p + c.bytes.size(), length); });
    EXPECT_EQ(error, c.error);
    // The length is compared only for headers that parse; after an error its value is left open.
    if (!*c.error) {
      EXPECT_EQ(length, c.length);
    }
  }
  EXPECT_EQ(thrown([] { ASNTag(32, 32).headerSize(0); }), "TagLengthEncoder : t > 255");
  // Each length sits where the encoding changes: 127 is the last that fits one octet, 128 needs 81
  // 80, 256 needs two length octets and 65536 three. -1 writes the indefinite form 80.
  const std::pair<int32_t, const char*> lengths[] = {{0, "3000"},       {127, "307f"},      {128, "308180"},
                                                     {256, "30820100"}, {65536, "3083010000"}, {-1, "3080"}};
  for (const auto& [length, expected] : lengths) {
    TagLengthEncoder e;
    e.encode(ASNTag(16, 0x30), length);
    EXPECT_EQ(hexOf(ByteString(e.data(), e.count())), expected);
  }
  // The name follows the tag number, 0, while the brackets show the identifier octet a0.
  EXPECT_EQ(tagText(ASNTag(0, 0xA0)), "EOC[a0]");
}

TEST(AsnOids, LimitsTextsAndNames) {
  OIDVector v;
  // 19 components are the most a vector holds; the next append throws, and so does the constructor
  // given 20.
  for (unsigned i = 0; i < 19; ++i) v.append(i);
  EXPECT_EQ(thrown([&] { v.append(1); }), "OIDVector::lenError : 20 : resize");
  const unsigned twenty[20] = {};
  EXPECT_EQ(thrown([&] { OIDVector(twenty, 20); }),
            "OIDVector::lenError : 20 : OIDVector::OIDVector (const unsigned * p, unsigned len");
  // The text constructor expects components separated by spaces, and dotted text throws. Dotted
  // text goes through fromDotted.
  EXPECT_EQ(thrown([] { OIDVector("1.2.840"); }), "OIDVector::lenError : 20 : resize");
  EXPECT_EQ(OIDVector("1 2 840").toString(), "1.2.840");
  // The spaced text prints components as signed numbers, so 4294967295 appears as -1.
  EXPECT_EQ((OIDVector("1 2 840") + 4294967295u).toSpacedText(), "1 2 840 -1");
  // The longest known beginning supplies the name, and each remaining component follows after a
  // plus sign: 1.2.840.113549.1.1.99 is known up to pkcs1, which leaves "+99". With no known
  // beginning, as for 3.5, only the numbers remain.
  const std::pair<const char*, const char*> names[] = {
      {"1.2.840.113549.1.1.5", "SHA1withRSAEncryption"}, {"1.2.840.113549.1.1.99", "pkcs1+99"},
      {"3.5", "+3+5"}, {"1.3.6", "identified_organization+6"}, {"1.3.6.1.4.1.311.99", "microsoft+99"}};
  for (const auto& [dotted, name] : names) EXPECT_EQ(OIDNameTree::nameOf(OIDVector::fromDotted(dotted)), name);
  // Pins the size of the name table; adding or removing a name means changing this number.
  EXPECT_EQ(OIDNameTree::nameCount(), 263u);
  // The ordering is not the usual component by component one: 2.5 sorts before 1.2.3, and 1.3.2
  // before 1.2.3 although its second component is larger.
  EXPECT_TRUE(OIDVector::fromDotted("2.5") < OIDVector::fromDotted("1.2.3"));
  EXPECT_TRUE(OIDVector::fromDotted("1.3.2") < OIDVector::fromDotted("1.2.3"));
  // The OID of SHA-256 with RSA leads to the OID of SHA-256 itself.
  EXPECT_EQ(signatureDigestOid(OIDVector::fromDotted("1.2.840.113549.1.1.11")).toString(),
            "2.16.840.1.101.3.4.2.1");
}

TEST(AsnBuild, ReaderMatchesAndNamesErrors) {
  struct Case { const char* name; std::string input; int integers; bool ok; const char* error; };
  // In the wrong tag case, "at 2" is the offset of the element after the two-octet sequence
  // header. In the last case the sequence claims 5 content octets and only 3 follow.
  const Case cases[] = {
      {"one integer", Hex("3003020105"), 1, true, ""},
      {"missing second", Hex("3003020105"), 2, false, "ItemRequested : Integer"},
      {"wrong tag", Hex("3003040105"), 1, false, "tag error : Integer : INTEGER[2] != OCTET_STRING[4] at 2"},
      {"content past end", Hex("3005020105"), 1, false, "content past the end : 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASNBuild::Sequence s;
    ASNBuild::Integer a, b;
    if (c.integers == 2) s.children({&a, &b});
    else s.children({&a});
    MemoryInput in(ByteString(c.input.data(), c.input.size()));
    EXPECT_EQ(ASNBuild::readDocument(in, &s, nullptr), c.ok);
    EXPECT_EQ(ASNBuild::lastError(), c.error);
    // The items live on the stack of this round, so the links between them are taken apart before
    // they go out of scope.
    s.unlink();
    a.unlink();
  }
}

TEST(AsnBuild, ElementKindsAndContinueFlag) {
  // Only tag numbers are compared; Time takes 23 and 24 only; Any takes everything.
  ASNBuild::Time time;
  ASNBuild::Any any;
  ASNBuild::Integer integer;
  EXPECT_TRUE(time.matchesTag(ASNTag(23, 23)));
  EXPECT_FALSE(time.matchesTag(ASNTag(19, 19)));
  EXPECT_TRUE(any.matchesTag(ASNTag(16, 0x30)));
  // Octet 0x82 is context-specific, yet it matches because its number is 2.
  EXPECT_TRUE(integer.matchesTag(ASNTag(2, 0x82)));
  ASNBuild::Null null;
  ASNBuild::OctetString octets;
  ASNBuild::Choice choice;  // after its alternatives: it releases them when it goes
  // Without alternatives a choice matches nothing and reports tag number 0.
  EXPECT_FALSE(choice.matchesTag(ASNTag(2, 2)));
  EXPECT_EQ(choice.tag().number, 0);
  choice.add(&null);
  choice.add(&octets);
  choice.add(&integer);
  choice.optional();
  // The match also selects the alternative: afterwards the descriptor carries the name of the
  // integer, but the optional flag set on the choice itself. The checks below depend on this call.
  ASSERT_TRUE(choice.matchesTag(ASNTag(2, 2)));
  EXPECT_STREQ(choice.descriptor().name, "Integer");
  EXPECT_EQ(choice.descriptor().optional, 1);
  // Renames the integer, so it has to follow the check for the name "Integer". The wrapper has its
  // own name but shares the serial of the element it wraps.
  RefPtr<ASNBuild::Item> wrapped = ASNBuild::makeExplicit(&integer.named("Version"), 0);
  EXPECT_STREQ(wrapped->descriptor().name, "Explicit");
  EXPECT_EQ(wrapped->descriptor().serial, integer.descriptor().serial);
  wrapped->unlink();

  // Continue flag: 05 00 05 00 against one NULL.
  struct Probe final : ASNBuild::Visitor {
    std::string trace;
    void start() override { trace += "start "; }
    void visit(const ASNItem&, const ASNBuild::Descriptor& d) override { trace += d.name ? d.name : "-"; trace += ' '; }
  };
  const std::string twoNulls = Hex("05000500");
  // Without the flag reading stops after the element the schema describes and still succeeds. With
  // it the second NULL is visited too, under a descriptor without a name, traced as "-".
  for (bool go : {false, true}) {
    Probe probe;
    ASNBuild::Null one;
    MemoryInput in(ByteString(twoNulls.data(), twoNulls.size()));
    EXPECT_TRUE(ASNBuild::readDocument(in, &one, &probe, {0, go}));
    EXPECT_EQ(probe.trace, go ? "start Null - " : "start Null ");
  }
  MemoryInput empty(ByteString("\x05\x00", 2));
  Probe probe;
  ASNBuild::Null one;
  // The 2 equals the input's length, so nothing is left to read: the result is false and not even
  // start is called.
  EXPECT_FALSE(ASNBuild::readDocument(empty, &one, &probe, {2, false}));
  EXPECT_EQ(probe.trace, "");
  // A repeating optional element accepts zero, one or many.
  for (const char* hex : {"3000", "3003020101", "3009020101020102020103"}) {
    ASNBuild::Sequence s;
    ASNBuild::Integer each;
    // repeating() is enough to accept the empty sequence 30 00; optional() is not called.
    each.repeating();
    s.children({&each});
    const std::string input = Hex(hex);
    MemoryInput in(ByteString(input.data(), input.size()));
    EXPECT_TRUE(ASNBuild::readDocument(in, &s, nullptr)) << hex;
    s.unlink();
  }
}

// The block for 128 octets is PKCS #1 type 1 padding: 00 01, FF octets, 00, then the DigestInfo.
TEST(AsnTree, SignatureBlock) {
  ByteString out;
  const std::string digest(20, '\x11');
  const auto* d = reinterpret_cast<const unsigned char*>(digest.data());
  ASSERT_TRUE(makeSignatureBlock(OIDVector::fromDotted("1.3.14.3.2.26"), {byteStringSink(out), d, 20, 128}));
  EXPECT_EQ(out.size(), 128u);
  EXPECT_EQ(hexOf(out).substr(0, 4), "0001");
  // Hex position 184 is octet 92 = 128 - 35 - 1, the zero that ends the padding. After it come the
  // 15 octets of the DigestInfo that precede the digest.
  EXPECT_EQ(hexOf(out).substr(184, 32), "00302130090605" "2b0e03021a0500" "0414");
  out.clear();
  ASSERT_TRUE(makeSignatureBlock(OIDVector::fromDotted("1.3.14.3.2.26"), {byteStringSink(out), d, 20, 0}));
  // Size 0 leaves the padding out: 15 octets of prefix and 20 of digest make 35.
  EXPECT_EQ(out.size(), 35u);
  out.clear();
  // PKCS #1 needs at least 11 octets around the DigestInfo, so 35 + 11 = 46 is the smallest size
  // and 45 is refused.
  EXPECT_FALSE(makeSignatureBlock(OIDVector::fromDotted("1.3.14.3.2.26"), {byteStringSink(out), d, 20, 45}));
}

TEST(AsnTree, IndefiniteNodeReadsBackInAsn1parse) {
  ASNTree tree;
  tree.start();
  ASNItem outer;
  outer.tag = ASNTag(16, 0x30);
  // -1 marks the indefinite form: the length is written as 80 and the element is closed by 00 00.
  outer.contentLength = -1;
  tree.visit(outer, {});
  // Nodes visited between enter and leave become children of the node visited last, here the
  // sequence.
  tree.enter();
  ASNItem text, number;
  text.setOctetString(ByteString("abc"));
  number.setPrimitive(ByteString("\x01\x00", 2), 2);
  tree.visit(text, {});
  tree.visit(number, {});
  tree.leave();
  // The unknown length is passed on as -1 instead of a computed size.
  EXPECT_EQ(tree.root().firstChild()->encodedSize(true), -1);
  ByteString der;
  ASSERT_TRUE(ASNBuild::putData(tree, byteStringSink(der)));
  EXPECT_EQ(hexOf(der), "3080" "0403616263" "02020100" "0000");
  const std::string file = qem::testing::TempPath("indefinite.ber");
  qem::testing::WriteWholeFile(file, der.toStdString());
  // An independent parser confirms the encoding; the test needs the openssl command on the
  // machine.
  const auto parsed = qem::testing::RunCommand({"openssl", "asn1parse", "-inform", "DER", "-in", file});
  EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
  EXPECT_NE(parsed.output.find("l=inf  cons: SEQUENCE"), std::string::npos) << parsed.output;
  EXPECT_NE(parsed.output.find(":abc"), std::string::npos) << parsed.output;
  EXPECT_NE(parsed.output.find("INTEGER           :0100"), std::string::npos) << parsed.output;

  // The same reads back through the schema reader, the two end octets closing the sequence.
  ASNBuild::Sequence s;
  ASNBuild::OctetString o;
  ASNBuild::Integer i;
  s.children({&o, &i});
  MemoryInput in(der);
  EXPECT_TRUE(ASNBuild::readDocument(in, &s, nullptr)) << ASNBuild::lastError();
  s.unlink();
  o.unlink();
}

TEST(AsnText, ValuesByType) {
  struct Case { int type; std::string bytes; std::u16string text; };
  // Bit string 06 80 has 6 unused bits, leaving "10". In 41 c3 41 the stray lead byte becomes the
  // pair DBFF DEC3, and the "A" after it is still read. A time without seconds is shown with
  // ":00".
  const Case cases[] = {
      {4, Hex("01ab"), u"01 ab "},
      {2, Hex("00ff"), u"255"},
      {3, Hex("0680"), u"10"},
      {20, Hex("4dc8756c6c6572"), u"M\u00fcller"},
      {12, Hex("41c341"), std::u16string{u'A', char16_t(0xDBFF), char16_t(0xDEC3), u'A'}},
      {12, Hex("f09f9880"), std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
      {23, "0912311200Z", u"31.12.2009 12:00:00"},
      {6, Hex("2a864886f70d010105"), u"1.2.840.113549.1.1.5"},
  };
  for (const auto& c : cases) {
    EncodedString s{reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int>(c.bytes.size()), c.type};
    EXPECT_EQ(EncodedStringText::toWString(s), c.text) << c.type;
  }
}

}  // namespace
}  // namespace pelmo
