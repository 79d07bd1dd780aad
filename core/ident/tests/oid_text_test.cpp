// OIDs between DER and dotted text: the input shapes, malformed content and text parsing.
#include "core/ident/oid_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/ident/oid_to_id.h"
#include "core/ident/string_list_oid.h"
#include "core/ident/tests/ident_test_util.h"

namespace {

using namespace qem::ident::test;

struct ToTextCase {
  const char* name;
  std::string der;
  const char* text;  // null: result 0 and an empty output
};

TEST(OidToText, ReadsTheThreeShapesAndFailsCleanlyOnMalformedContent) {
  // 51 is 81, which is 80 + 1 and so 2.1. The final 86 of 2A 86 48 86 has its continuation bit set
  // and is dropped. 06 01 2A 00 has a byte too many for an element, so its bytes count as content:
  // 0.6, 1, 42, 0. A SEQUENCE without a usable OID is not retried as content; it fails.
  const ToTextCase cases[] = {
      {"content octets", Hex("2A 86 48 86 F7 0D 01 01 0B"), "1.2.840.113549.1.1.11"},
      {"OID element", Hex("06 09 2A 86 48 86 F7 0D 01 01 0B"), "1.2.840.113549.1.1.11"},
      {"AlgorithmIdentifier", Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"),
       "1.2.840.113549.1.1.11"},
      {"first subidentifier 0x51", Hex("51"), "2.1"},
      {"arc 0 first", Hex("04 00 7F 00 07 01 01 04 01 06"), "0.4.0.127.0.7.1.1.4.1.6"},
      {"largest arc", Hex("2A 8F FF FF FF 7F"), "1.2.4294967295"},
      {"unfinished last subidentifier is ignored", Hex("2A 86 48 86"), "1.2.840"},
      // An element that is not the whole input is content, as the rules say.
      {"element followed by more", Hex("06 01 2A 00"), "0.6.1.42.0"},
      {"empty", "", nullptr},
      {"empty OID element", Hex("06 00"), nullptr},
      {"only continuation bytes", Hex("86 F7"), nullptr},
      {"arc beyond 32 bits", Hex("2A 90 80 80 80 00"), nullptr},
      {"arc of 36 bits that would wrap to 0", Hex("2A 81 80 80 80 80 00"), nullptr},
      {"leading 0x80 bytes add nothing", Hex("2A 80 80 01"), "1.2.1"},
      {"SEQUENCE without OID", Hex("30 03 02 01 05"), nullptr},
      {"SEQUENCE whose OID runs past it", Hex("30 04 06 03 2A 86"), nullptr},
      {"empty SEQUENCE", Hex("30 00"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failure must empty the output, so the old word may not survive; CqemOidFromText below
    // behaves differently and leaves it alone.
    CqemString out("stale");
    const DWORD rc = CqemOidToText(Bytes(c.der), out);
    if (c.text) {
      EXPECT_EQ(rc, QEM_S_OK);
      EXPECT_EQ(ToStd(out), c.text);
    } else {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(out.GetLength(), 0u);
    }
  }
}

TEST(OidToText, MemberWritesIntoItsOwnString) {
  CqemString s = Bytes(Hex("06 03 55 04 03"));
  // The result overwrites the bytes being read, so the text must be complete before the string is
  // changed.
  ASSERT_EQ(CqemOidToText(s, s), QEM_S_OK);
  EXPECT_EQ(ToStd(s), "2.5.4.3");
}

TEST(OidFromText, WritesElementOrContentAndRefusesWhatWouldWrap) {
  struct Case {
    const char* text;
    int form;
    const char* der;  // null: result 0, output untouched
  };
  // 311 is 2 * 128 + 55, hence 82 37. Form 7 acts like content only. "1." has an empty second
  // piece, so it becomes 1.0 and 40 = 28 hex, while "1" has no second piece and is refused.
  // 2.4294967216 is refused because adding 80 gives 2 to the power of 32.
  const Case cases[] = {
      {"1.3.6.1.4.1.311.128", kQemOidElement, "06 09 2B 06 01 04 01 82 37 81 00"},
      {"2.5.4.3", kQemOidContentOnly, "55 04 03"},
      {"2.5.4.3", 7, "55 04 03"},
      {" 1. 2..3", kQemOidContentOnly, "2A 00 03"},  // blanks skipped, empty piece is 0
      {"1.2abc.3x", kQemOidContentOnly, "2A 03"},    // a piece ends at a non-digit
      {"1.", kQemOidContentOnly, "28"},
      {"2.4294967215", kQemOidContentOnly, "8F FF FF FF 7F"},
      {"1", kQemOidElement, nullptr},
      {"", kQemOidElement, nullptr},
      {"1.2.4294967296", kQemOidElement, nullptr},
      {"2.4294967216", kQemOidElement, nullptr},
      {"1.2.99999999999999999999999", kQemOidElement, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CqemString out("untouched");
    const DWORD rc = CqemOidFromText(Bytes(c.text), out, c.form);
    if (c.der) {
      EXPECT_EQ(rc, QEM_S_OK);
      EXPECT_EQ(ToHex(ToStd(out)), ToHex(Hex(c.der)));
    } else {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(ToStd(out), "untouched");
    }
  }
}

TEST(OidFromText, ElementOfManyArcsGetsALongFormLength) {
  std::string text = "1.2";
  // 1.2 takes one byte and each .5 another, 131 = 83 hex in all. That exceeds the 127 of a short
  // length, so the header is 06 81 83.
  for (int i = 0; i < 130; ++i) text += ".5";
  CqemString out;
  ASSERT_EQ(CqemOidFromText(Bytes(text), out, kQemOidElement), QEM_S_OK);
  EXPECT_EQ(ToHex(ToStd(out).substr(0, 4)), "0681832a");  // 1 + 130 content bytes
  EXPECT_EQ(out.GetLength(), 3u + 131u);
}

// Arbitrary bytes: every reader answers without crashing, and a text it gives reads back.
TEST(OidToText, ArbitraryBytesNeverCrashAndGiveTextsThatReadBack) {
  // The fixed seed makes each run use the same bytes, so a failure can be repeated.
  std::mt19937 random(20240101);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 13, so the empty input is covered as well.
    std::string bytes(random() % 14, '\0');
    // About a quarter of the bytes get the high bit forced on, which makes long and unfinished
    // subidentifiers more frequent.
    for (auto& b : bytes) b = static_cast<char>(random() % 4 == 0 ? 0x80 | random() : random());
    // Random bytes seldom form a header with a fitting length, so each third round is given one if
    // there is room for it.
    if (round % 3 == 0 && bytes.size() >= 2)
      bytes[0] = 0x06, bytes[1] = static_cast<char>(bytes.size() - 2);
    const CqemString in = Bytes(bytes);
    CqemString text;
    const DWORD rc = CqemOidToText(in, text);
    (void)CqemOidToId(in);
    ASSERT_EQ(rc == QEM_S_OK, text.GetLength() != 0);
    if (rc != QEM_S_OK) continue;
    CqemString der, again;
    // A text that was read has at least two arcs within 32 bits, so writing it must succeed. The
    // DER may differ from the input, since leading 80 bytes and an unfinished end are lost;
    // therefore only the texts are compared.
    ASSERT_EQ(CqemOidFromText(text, der, kQemOidElement), QEM_S_OK) << ToStd(text);
    ASSERT_EQ(CqemOidToText(der, again), QEM_S_OK);
    EXPECT_EQ(ToStd(again), ToStd(text));
  }
}

TEST(Containers, StringListFindsEntriesByOid) {
  CqemStringList list;
  // 06 03 55 04 03: id-at-commonName (2.5.4.3); 06 03 55 04 0A: id-at-organizationName.
  const unsigned char cn[] = {0x06, 0x03, 0x55, 0x04, 0x03};
  const unsigned char org[] = {0x06, 0x03, 0x55, 0x04, 0x0A};
  const unsigned char zero = 0;
  CqemString a, b, c;
  ASSERT_GT(a.SetBytes(cn, sizeof cn), 0u);
  ASSERT_GT(b.SetBytes(org, sizeof org), 0u);
  ASSERT_GT(c.SetBytes(cn, sizeof cn), 0u);
  // The extra byte makes c differ from a, so AddUnique keeps both, although they begin with the
  // same OID element.
  ASSERT_GT(c.AppendBytes(&zero, 1), 0u);  // a second entry with the same first element
  ASSERT_EQ(list.AddUnique(a), QEM_S_OK);
  ASSERT_EQ(list.AddUnique(b), QEM_S_OK);
  ASSERT_EQ(list.AddUnique(c), QEM_S_OK);
  EXPECT_EQ(CqemFindOid(list, "2.5.4.3"), 2) << "searched from the last entry down";
  EXPECT_EQ(CqemFindOid(list, "2.5.4.10"), 1);
  EXPECT_EQ(CqemFindOid(list, "2.5.4.6"), -1);
  // Text that is no OID, and a null pointer, are answered as not found.
  EXPECT_EQ(CqemFindOid(list, "not an oid"), -1);
  EXPECT_EQ(CqemFindOid(list, nullptr), -1);
}

}  // namespace
