// Element reading straight from files: header forms, refused lengths, integers, contents, and
// the byte stream over a file.
#include "core/der/der_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_file_input.h"
#include "core/der/tests/test_bytes.h"
#include "platform/os/win_errors.h"
#include "testing/files.h"

namespace {

using qem::der::test::Hex;
using qem::der::test::Repeat;
using qem::der::test::ToStd;

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = qem::testing::TempPath(name);
  qem::testing::WriteWholeFile(path, bytes);
  return path;
}

TEST(DerFile, ReadsHeadersAndRefusesLengthsPastTheFile) {
  struct Case {
    const char* name;
    std::string der;
    DWORD start;
    LONG result;
    DWORD headerLength;
    DWORD contentLength;
  } const kCases[] = {
      {"short length", Hex("04 02 AABB"), 0, 4, 2, 2},
      {"0x81 length", Hex("04 81 80") + Repeat('x', 128), 0, 4, 3, 128},
      {"0x84 length", Hex("04 84 00000002 AABB"), 0, 4, 6, 2},
      {"indefinite takes the rest", Hex("30 80 02 01 05 00 00"), 0, 0x30, 2, 5},
      {"end-of-contents", Hex("30 80 02 01 05 00 00"), 5, 0, 2, 0},
      {"one byte left is the end", Hex("05 00 05"), 2, -1, 0, 0},
      {"five length bytes", Hex("04 85 0000000001 AA"), 0, -2, 0, 0},
      {"length byte 0x90", Hex("04 90 AABB"), 0, -2, 0, 0},
      {"length byte 0xFF", Hex("04 FF") + Repeat('x', 300), 0, -2, 0, 0},
      {"length bytes cut off", Hex("04 82 01"), 0, -2, 0, 0},
      {"length past the end", Hex("04 05 AABB"), 0, -2, 0, 0},
      {"4-byte length 2^32-1", Hex("04 84 FFFFFFFF 00"), 0, -2, 0, 0},
      {"end wraps past 2^32", Hex("0000000000000000 04 84 FFFFFFF8 00"), 8, -2, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemDerFile file;
    ASSERT_EQ(file.Open(WriteTemp("case.der", c.der).c_str()), QEM_S_OK);
    EXPECT_EQ(file.GetSize(), c.der.size());
    ASSERT_EQ(file.SetPosition(c.start), 0);
    EXPECT_EQ(file.ReadNext(), c.result);
    EXPECT_EQ(file.GetTag(), c.result >= 0 ? c.result : -1);
    if (c.result >= 0) {
      EXPECT_EQ(file.GetHeaderLength(), c.headerLength);
      EXPECT_EQ(file.GetContentLength(), c.contentLength);
      EXPECT_EQ(file.GetContentStart(), c.start + c.headerLength);
      EXPECT_EQ(file.GetPosition(), c.start + c.headerLength + c.contentLength);
    } else {
      EXPECT_EQ(file.GetPosition(), c.start);
    }
  }
}

TEST(DerFile, IntegersContentsAndPositions) {
  // SEQUENCE { INTEGER FF, ENUMERATED 3, INTEGER 5 bytes, INTEGER empty }
  const std::string der = Hex("30 0F 02 01 FF 0A 01 03 02 05 0102030405 02 00");
  CqemDerFile file;
  ASSERT_EQ(file.Open(WriteTemp("integers.der", der).c_str()), QEM_S_OK);
  DWORD value = 0;
  EXPECT_EQ(file.ReadInteger(&value), -1);  // nothing read yet
  ASSERT_EQ(file.ReadNext(), 0x30);
  EXPECT_EQ(file.GetPosition(), der.size());
  ASSERT_EQ(file.ReadInside(), 2);
  EXPECT_EQ(file.ReadInteger(&value), 0);
  EXPECT_EQ(value, 255u);  // no sign extension
  EXPECT_EQ(file.ReadEnumerated(&value), -1);
  EXPECT_EQ(file.ReadSmallInteger(nullptr), static_cast<LONG>(QEM_E_NULL_POINTER));
  ASSERT_EQ(file.ReadNext(), 10);
  EXPECT_EQ(file.ReadEnumerated(&value), 0);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(file.ReadInteger(&value), -1);
  ASSERT_EQ(file.ReadNext(), 2);
  EXPECT_EQ(file.ReadInteger(&value), -1);  // five bytes
  CqemString out;
  EXPECT_EQ(file.GetContent(out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), Hex("0102030405"));
  EXPECT_EQ(file.GetTlv(out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), Hex("02 05 0102030405"));
  ASSERT_EQ(file.ReadNext(), 2);
  EXPECT_EQ(file.ReadInteger(&value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(file.ReadNext(), -1);
  EXPECT_EQ(file.ReadInteger(&value), -1);  // no current element after the end

  EXPECT_EQ(file.SetPosition(static_cast<DWORD>(der.size())), -1);
  EXPECT_EQ(file.SetPosition(static_cast<DWORD>(der.size()) - 1), 0);
  EXPECT_EQ(file.GetPosition(), der.size() - 1);
}

// Elements that straddle the read-ahead blocks read as they lie in the file: a walk over
// 300 KB of elements of every header form, contents checked, and one content larger than a block.
TEST(DerFile, ElementsAcrossReadAheadBlocksReadAsInTheFile) {
  std::string bytes;
  std::vector<std::pair<size_t, std::string>> elements;  // offset, content
  for (int i = 0; bytes.size() < 300000; ++i) {
    const size_t length = static_cast<size_t>((i * 37) % 300);
    std::string content(length, static_cast<char>('a' + i % 26));
    if (length) content[0] = static_cast<char>(i);
    std::string header = {'\x04'};
    if (length < 0x80) {
      header += static_cast<char>(length);
    } else {
      header += "\x82";
      header += static_cast<char>(length >> 8);
      header += static_cast<char>(length & 0xFF);
    }
    elements.emplace_back(bytes.size(), content);
    bytes += header + content;
  }
  const std::string big(100000, 'z');
  elements.emplace_back(bytes.size(), big);
  bytes += std::string("\x04\x83\x01\x86\xA0") + big;
  CqemDerFile file;
  ASSERT_EQ(file.Open(WriteTemp("blocks.der", bytes).c_str()), QEM_S_OK);
  for (const auto& [offset, content] : elements) {
    ASSERT_EQ(file.GetPosition(), offset);
    ASSERT_EQ(file.ReadNext(), 4);
    CqemString read;
    ASSERT_EQ(file.GetContent(read), QEM_S_OK);
    ASSERT_EQ(ToStd(read), content) << "at " << offset;
    ASSERT_EQ(file.GetTlv(read), QEM_S_OK);
    EXPECT_EQ(ToStd(read), bytes.substr(offset, read.GetLength()));
  }
  EXPECT_EQ(file.ReadNext(), -1);
  // Going back reads the earlier bytes again.
  ASSERT_EQ(file.SetPosition(static_cast<DWORD>(elements[1].first)), 0);
  ASSERT_EQ(file.ReadNext(), 4);
  CqemString again;
  ASSERT_EQ(file.GetContent(again), QEM_S_OK);
  EXPECT_EQ(ToStd(again), elements[1].second);
}

TEST(DerFile, OpenFailures) {
  CqemDerFile file;
  EXPECT_EQ(file.Open(nullptr), QEM_E_INVALID_PARAMETER);
  const std::string missing = qem::testing::TempPath("missing.der");
  EXPECT_EQ(file.Open(missing.c_str()), CqemWin32Status(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_EQ(file.ReadNext(), static_cast<LONG>(QEM_E_EXCEPTION));  // no file
  EXPECT_EQ(file.GetTag(), -1);

  ASSERT_EQ(file.Open(WriteTemp("name.der", Hex("05 00")).c_str()), QEM_S_OK);
  EXPECT_TRUE(file.GetName().EndsWithNoCase("/name.der"));
  file.Reset();
  EXPECT_EQ(file.GetName().GetLength(), 0u);
  EXPECT_EQ(file.ReadNext(), static_cast<LONG>(QEM_E_EXCEPTION));
}

TEST(A1FileInput, StreamsAFile) {
  const std::string path = WriteTemp("stream.der", Hex("30 80 04 02 AABB 00 00"));
  CqemA1FileInput input(path.c_str());
  EXPECT_EQ(input.GetSize(), 8u);
  EXPECT_STREQ(input.GetName().GetText(), path.c_str());
  EXPECT_EQ(input.HasMore(), TRUE);
  CqemA1Cursor c;
  ASSERT_EQ(c.ReadNext(input), 0x30);
  EXPECT_EQ(c.m_bIndefinite, 1);
  ASSERT_EQ(c.ReadInside(input), 4);
  CqemString content;
  EXPECT_EQ(c.GetContent(input, content), QEM_S_OK);
  EXPECT_EQ(ToStd(content), Hex("AABB"));
  ASSERT_EQ(c.ReadNext(input), 0);
  EXPECT_EQ(c.m_dwHeaderLength, 2u);
  EXPECT_EQ(input.HasMore(), FALSE);  // the end-of-contents marker was the last thing read
  EXPECT_EQ(c.ReadNext(input), -1);

  // Over a caller's open file, which stays open after the input is gone.
  CqemFile file;
  ASSERT_EQ(file.Open(path.c_str(), 0), QEM_S_OK);
  {
    CqemA1FileInput borrowed(file);
    EXPECT_EQ(borrowed.GetSize(), 8u);
    EXPECT_EQ(borrowed.UpdateSize(), QEM_S_OK);
  }
  EXPECT_TRUE(file.IsOpen());

  const std::string missing = qem::testing::TempPath("missing.der");
  CqemA1FileInput none(missing.c_str());
  EXPECT_EQ(none.GetSize(), 0u);
  DWORD n = 7;
  BYTE b;
  EXPECT_EQ(none.Seek(0, 0), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(none.Tell(&n), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(none.Read(&b, 1, &n), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(none.HasMore(), FALSE);
  EXPECT_EQ(none.UpdateSize(), QEM_E_INVALID_PARAMETER);
  CqemA1Cursor nc;
  EXPECT_EQ(nc.ReadNext(none), -1);
}

}  // namespace
