// DER value types: length encodings, INTEGER and ENUMERATED values, bit strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/byte_string.h"
#include "core/der/bit_string.h"
#include "core/base/der_cursor.h"
#include "core/der/der_integer.h"
#include "core/base/der_length.h"
#include "core/der/tests/openssl_fixtures.h"
#include "core/der/tests/test_bytes.h"
#include "platform/os/file.h"
#include "testing/files.h"

namespace {

using qem::der::test::Bytes;
using qem::der::test::Hex;
using qem::der::test::ToStd;

TEST(DerLength, EncodesInTheFewestBytes) {
  struct Case {
    ULONGLONG length;
    const char* encoding;
  } const kCases[] = {
      {0, "00"},
      {127, "7F"},
      {128, "81 80"},
      {255, "81 FF"},
      {256, "82 0100"},
      {65535, "82 FFFF"},
      {65536, "83 010000"},
      {16777215, "83 FFFFFF"},
      {16777216, "84 01000000"},
      {0xFFFFFFFF, "84 FFFFFFFF"},
      {0x100000000, "85 01 00000000"},
      {0x123456789A, "85 12 3456789A"},
      {0xFFFF00000001, "86 FFFF 00000001"},
      {0x1000000000000, "87 010000 00000000"},
      {0xFFFFFFFFFFFFFFFF, "88 FFFFFFFF FFFFFFFF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.encoding);
    CqemDerLength length;
    length.SetValue(c.length);
    CqemString out = Bytes("old contents");
    EXPECT_EQ(length.Encode(out), 1u);
    EXPECT_EQ(ToStd(out), Hex(c.encoding));
    EXPECT_EQ(length.GetEncodedSize(), out.GetLength());
  }
}

TEST(DerLength, WritesToAFile) {
  const std::string path = qem::testing::TempPath("length.bin");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CqemDerLength length;
  length.SetValue(0x100000000);
  EXPECT_EQ(length.WriteToFile(file), 1u);
  length.SetValue(200);
  EXPECT_EQ(length.WriteToFile(file), 1u);
  CloseHandle(file);
  EXPECT_EQ(qem::testing::ReadWholeFile(path), Hex("85 01 00000000 81 C8"));
  EXPECT_EQ(length.WriteToFile(INVALID_HANDLE_VALUE), CqemWin32Status(ERROR_INVALID_HANDLE));
}

TEST(DerInteger, SetFromContentKeepsValueOrBytes) {
  struct Case {
    const char* content;
    DWORD result;
    DWORD value;
    const char* bytesKept;
  } const kCases[] = {
      {"05", QEM_S_OK, 5, ""},
      {"0100", QEM_S_OK, 256, ""},
      {"FF", QEM_S_OK, 255, ""},  // no sign extension
      {"80000001", QEM_S_OK, 0x80000001, ""},
      {"00 80000001", QEM_S_OK, 0x80000001, "00 80000001"},
      {"01 80000001", QEM_S_OK, 0, "01 80000001"},
      {"00112233445566778899", QEM_S_OK, 0, "00112233445566778899"},
      {"", 0, 0, ""},  // an INTEGER needs a content byte
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.content);
    const std::string content = Hex(c.content);
    const CqemString element = Bytes(Hex("02") + static_cast<char>(content.size()) + content);
    CqemDerCursor cursor;
    ASSERT_EQ(element.ReadTlv(cursor), 2);
    CqemDerInteger integer;
    integer.m_dwValue = 77;
    EXPECT_EQ(integer.SetFromContent(element, &cursor), c.result);
    EXPECT_EQ(integer.m_dwValue, c.value);
    EXPECT_EQ(ToStd(integer.m_bytes), Hex(c.bytesKept));
  }
}

TEST(DerInteger, ReadDerTakesIntegerAndEnumeratedOnly) {
  CqemDerInteger integer;
  EXPECT_EQ(integer.ReadDer(Bytes(Hex("0A 01 03"))), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 3u);
  EXPECT_EQ(integer.ReadDer(Bytes(Hex("04 01 03"))), 0u);
  EXPECT_EQ(integer.ReadDer(Bytes(Hex("02 05 01"))), 0u);  // cut off

  // With a cursor: the first element inside the cursor's last element.
  const CqemString seq = Bytes(Hex("30 06 02 04 01020304 05 00"));
  CqemDerCursor cursor;
  ASSERT_EQ(cursor.ReadNext(seq), 0x30);
  EXPECT_EQ(integer.ReadDer(seq, &cursor), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 0x01020304u);
}

TEST(DerInteger, EncodeWritesTheFewestUnsignedBytes) {
  struct Case {
    DWORD value;
    DWORD flags;
    const char* der;
  } const kCases[] = {
      {5, 0, "02 01 05"},       {5, 0x80000000, "0A 01 05"}, {0, 0, "02 01 00"},
      {200, 0, "02 01 C8"},  // no sign byte
      {65535, 0, "02 02 FFFF"}, {65536, 0, "02 03 010000"},  {0x01000000, 0, "02 04 01000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.der);
    CqemDerInteger integer;
    integer.m_dwValue = c.value;
    CqemString out;
    EXPECT_EQ(integer.Encode(out, c.flags), 1u);
    EXPECT_EQ(ToStd(out), Hex(c.der));
    EXPECT_EQ(ToStd(integer.m_bytes), Hex(c.der).substr(2));  // the content is kept
  }
  CqemDerInteger large;
  large.m_bytes = Bytes(Hex("00 FF EE DD CC BB"));
  CqemString out;
  EXPECT_EQ(large.Encode(out), 1u);
  EXPECT_EQ(ToStd(out), Hex("02 06 00FFEEDDCCBB"));
#ifndef QEM_CONNECTOR_BUILD
  CqemString hex;
  EXPECT_EQ(large.GetHex(hex), 1u);
  EXPECT_STREQ(hex.GetText(), "00FFEEDDCCBB");
  CqemDerInteger small;
  small.m_dwValue = 0xABC;
  EXPECT_EQ(small.GetHex(hex), 1u);
  EXPECT_STREQ(hex.GetText(), "0ABC");
#endif
}

#ifndef QEM_CONNECTOR_BUILD
TEST(BitString, CountsAndTestsBits) {
  struct Case {
    const char* content;
    DWORD bits;
    const char* set;  // '1' for each bit that is set, from bit 0
  } const kCases[] = {
      {"", 0, ""},
      {"00", 0, ""},
      {"00 80", 8, "10000000"},
      {"07 80", 1, "1"},
      {"01 A5 7E", 15, "101001010111111"},
      {"09 FF", 0, ""},  // more unused bits than bits
      {"FF FFFF", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.content);
    CqemBitString bits;
    bits.Assign(Bytes(Hex(c.content)));
    EXPECT_EQ(bits.GetBitCount(), c.bits);
    for (DWORD n = 0; n < c.bits + 8; ++n)
      EXPECT_EQ(bits.IsBitSet(n), n < c.bits && c.set[n] == '1' ? TRUE : FALSE) << n;
  }
}
#endif

}  // namespace
