// BSTR layout, lengths, embedded NULs, byte strings and the null string.
#include "platform/automation/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/automation/tests/test_values.h"

using automation_test::Text;

namespace {

// Reads the DWORD stored just in front of the text, since a BSTR points at its first character.
// Going to memory instead of SysStringByteLen lets the test check the layout itself. The string
// must not be null.
DWORD PrefixOf(BSTR bstr) {
  DWORD length;
  std::memcpy(&length, reinterpret_cast<const BYTE*>(bstr) - sizeof(DWORD), sizeof length);
  return length;
}

}  // namespace

TEST(Bstr, CarriesByteLengthPrefixAndTrailingNul) {
  BSTR s = SysAllocString(u"Quill");
  ASSERT_NE(s, nullptr);
  // Five UTF-16 units of two bytes make 10; the terminator is not counted.
  EXPECT_EQ(PrefixOf(s), 10u);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], u'\0');
  SysFreeString(s);
}

TEST(Bstr, KeepsEmbeddedNuls) {
  const char16_t text[] = {u'a', 0, u'b', 0, u'c'};
  BSTR s = SysAllocStringLen(text, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(Text(s), std::u16string(text, 5));
  // SysAllocString stops at the first NUL; SysAllocStringLen does not.
  BSTR cut = SysAllocString(s);
  EXPECT_EQ(SysStringLen(cut), 1u);
  SysFreeString(cut);
  SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  // A null source with a length still allocates: three zero units, unlike the null string above.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(Text(zeroed), std::u16string(3, u'\0'));
  SysFreeString(zeroed);
}

TEST(Bstr, ByteStringsKeepOddLengthsAndBinaryData) {
  const char data[] = {'\x00', '\xFF', '\x10', '\x80', '\x7F'};
  BSTR s = SysAllocStringByteLen(data, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringByteLen(s), 5u);
  // The length in characters is the byte length halved and rounded down: 5 / 2 = 2.
  EXPECT_EQ(SysStringLen(s), 2u);
  EXPECT_EQ(std::memcmp(s, data, 5), 0);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(s)[5], 0);  // terminated after the odd byte
  SysFreeString(s);
}

TEST(Bstr, ReallocationReplacesResizesAndMayReadItsOwnText) {
  BSTR s = SysAllocString(u"signature");
  // Skipping "sig" leaves "nature". The source lies in the block being replaced, so its text must
  // be copied before that block is released.
  ASSERT_EQ(SysReAllocString(&s, s + 3), TRUE);  // source inside the old string
  EXPECT_EQ(Text(s), u"nature");
  ASSERT_EQ(SysReAllocStringLen(&s, nullptr, 3), TRUE);  // null source keeps the text
  EXPECT_EQ(Text(s), u"nat");
  // Growing from 3 to 5 units keeps "nat" and fills the two new units with zeros.
  ASSERT_EQ(SysReAllocStringLen(&s, nullptr, 5), TRUE);
  EXPECT_EQ(Text(s), std::u16string(u"nat\0\0", 5));
  // Here a null source gives an allocated empty string, whereas SysAllocString(nullptr) gives
  // null.
  ASSERT_EQ(SysReAllocString(&s, nullptr), TRUE);
  EXPECT_EQ(SysStringLen(s), 0u);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
  SysFreeString(s);
}

TEST(Bstr, RejectsLengthsBeyondThePrefix) {
  // 0x80000000 units of two bytes are 0x100000000 bytes, one more than a 32-bit prefix can state.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  // This count fits the prefix, but adding the prefix and terminator bytes to it would overflow 32
  // bits.
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}
