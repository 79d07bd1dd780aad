// Byte-string helpers of the signing application: search, cut, case, numbers, amounts, order.
#include <gtest/gtest.h>

#include <string>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/ref_counted.h"
#include "testing/desktop/private_locale.h"

namespace pelmo {
namespace {

TEST(ByteStringHelpers, FindEraseAndAffixes) {
  const ByteString s("abcabc");
  struct Find {
    const char* text;
    std::size_t start;
    long expected;
  };
  // An empty text is found at the start position as long as that lies inside the string: at 3 it
  // gives 3, but at 6, the length, it gives -1. A start past the end or a text longer than the
  // string is simply not found.
  for (const Find& f : {Find{"bc", 0, 1}, Find{"bc", 2, 4}, Find{"", 3, 3}, Find{"", 6, -1},
                        Find{"x", 0, -1}, Find{"c", 9, -1}, Find{"abcabcd", 0, -1}}) {
    SCOPED_TRACE(std::string(f.text) + "@" + std::to_string(f.start));
    EXPECT_EQ(s.find(f.text, f.start), f.expected);
  }
  EXPECT_EQ(s.find('c', 3), 5);
  EXPECT_EQ(s.find('z'), -1);
  EXPECT_EQ(ByteString().find("", 0), -1);

  struct Erase {
    std::size_t position, count;
    const char* left;
  };
  // The count is cut to what is left, so 100 bytes from position 4 leave "abca". A position equal
  // to the length, or a count of 0, changes nothing.
  for (const Erase& e :
       {Erase{1, 2, "aabc"}, Erase{4, 100, "abca"}, Erase{6, 1, "abcabc"}, Erase{0, 0, "abcabc"}}) {
    ByteString t = s;
    t.erase(e.position, e.count);
    EXPECT_EQ(t.toStdString(), e.left);
    // The terminator has to move with the shorter length, or c_str() would still show the old
    // tail.
    EXPECT_EQ(t.c_str()[t.size()], '\0');
  }
  EXPECT_TRUE(s.startsWith(ByteString("abc")));
  EXPECT_TRUE(s.endsWith(ByteString("cabc")));
  // The empty string is a suffix of everything, itself included, while an empty string ends with
  // nothing but the empty string.
  EXPECT_TRUE(s.endsWith(ByteString()));
  EXPECT_FALSE(ByteString().endsWith(ByteString("a")));
  EXPECT_TRUE(ByteString().endsWith(ByteString()));
  EXPECT_FALSE(s.startsWith(ByteString("abcabcx")));
  EXPECT_TRUE(ByteString::equals(ByteString(), ByteString("")));
  EXPECT_FALSE(ByteString::equals(ByteString("a"), ByteString("ab")));
}

TEST(ByteStringHelpers, CaseNumbersAndConstruction) {
  EXPECT_EQ(ByteString("MiXed 1").toLower().toStdString(), "mixed 1");
  EXPECT_EQ(ByteString("MiXed 1").toUpper().toStdString(), "MIXED 1");
  // Leading blanks are skipped and conversion stops at the first character that is no digit,
  // without an error.
  EXPECT_EQ(ByteString(" -42x").toLong(), -42);
  // The vector form takes the length from the vector, so an embedded zero byte counts and does not
  // end the string.
  EXPECT_EQ(ByteString(std::vector<char>{'a', '\0', 'b'}).size(), 3u);
  EXPECT_EQ(ByteString(std::string("xy")).toStdString(), "xy");
  ByteString a;
  a.append("ab");
  a.append(nullptr);
  EXPECT_EQ(a.toStdString(), "ab");
}

TEST(ByteStringHelpers, GermanAmounts) {
  struct Amount {
    double value;
    bool group;
    const char* text;
  };
  // Rounding to two places must come before grouping, because it can add a digit: 999.999 becomes
  // 1.000,00 and -999999.996 becomes -1.000.000,00, while 999.99 stays without a dot. The sign is
  // not counted as a digit of a group.
  const Amount amounts[] = {
      {9876543.21, true, "9.876.543,21"}, {-4321.5, true, "-4.321,50"}, {9876543.21, false, "9876543,21"},
      {0, true, "0,00"}, {999.999, true, "1.000,00"}, {999.99, true, "999,99"}, {-0.5, true, "-0,50"},
      {1234567, true, "1.234.567,00"}, {282.09, true, "282,09"}, {282.09, false, "282,09"},
      {-2500.5, true, "-2.500,50"}, {100, true, "100,00"}, {1000, true, "1.000,00"},
      {-999999.996, true, "-1.000.000,00"}, {12, false, "12,00"}};
  // The user's German locale (whose C library prints "282,09" for 282.09) and CI's alike.
  for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
    // The locale object lives for one turn of the loop. Under the German one the C library already
    // prints a comma, so the result must not depend on which decimal sign it produced.
    const qem::testing::ProcessLocale inLocale(locale);
    ASSERT_TRUE(inLocale.Active()) << locale;
    for (const Amount& a : amounts) {
      // Starting from "old" shows that formatAmount replaces the content instead of appending to
      // it.
      ByteString s("old");
      EXPECT_EQ(s.formatAmount(a.value, a.group).toStdString(), a.text) << a.value << " " << locale;
    }
  }
}

TEST(ByteStringHelpers, TextOrder) {
  // A prefix sorts before the longer text, and equal texts are not less than each other, as a
  // strict ordering for sorted containers requires.
  EXPECT_TRUE(stringLess("ab", "abc"));
  EXPECT_FALSE(stringLess("b", "a"));
  EXPECT_FALSE(stringLess("ab", "ab"));
  EXPECT_TRUE(stringLess("a", "\xE4"));  // bytes compare unsigned
  EXPECT_TRUE(stringsEqual("x", "x"));
  EXPECT_TRUE(stringsDiffer("x", "y"));
}

struct Counted final : RefCounted {};
// Has a counted object inside another one, to see which count the inner one starts with when only
// the outer one was allocated.
struct Holder final : RefCounted {
  Counted member;
};

TEST(ByteStringHelpers, CopiedCountsAndPlainAllocation) {
  Counted* heap = PELMO_NEW Counted;
  EXPECT_EQ(heap->refCount(), 0);
  heap->addRef();
  // A copy made in the block just handed out starts at 0; anywhere else at 100.
  Counted* copy = PELMO_NEW Counted(*heap);
  // The copy does not take over the original's count, which is 1 at this point.
  EXPECT_EQ(copy->refCount(), 0);
  Counted onStack(*heap);
  EXPECT_EQ(onStack.refCount(), 100);
  Holder* holder = PELMO_NEW Holder;
  EXPECT_EQ(holder->refCount(), 0);
  // The outer object uses up the mark of the fresh block, and the member lies elsewhere in it, so
  // the member counts as not separately allocated and starts at 100.
  EXPECT_EQ(holder->member.refCount(), 100);
  delete holder;
  // The copy goes from 0 to 1 and back, which ends its life. The original already has its one
  // reference from above, so it needs the release alone.
  copy->addRef();
  copy->release();
  heap->release();

  // A block from this function must be given back through deleteIgnoringLocation, after the check
  // that a following PELMO_NEW still starts at 0.
  void* block = newIgnoringLocation(64, __FILE__, __LINE__);
  ASSERT_NE(block, nullptr);
  Counted* afterPlain = PELMO_NEW Counted;  // the plain block did not become "the last one"
  EXPECT_EQ(afterPlain->refCount(), 0);
  delete afterPlain;
  deleteIgnoringLocation(block);
}

}  // namespace
}  // namespace pelmo
