// Tests of the memory stream kind: seeks at and past both ends, tell and short reads.
#include "core/der/a1_input_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks where seeks on a CqemA1InputString leave the position, refused ones included, and what
// the reads after them deliver.
TEST(A1InputString, Seek) {
  struct Case {
    const char* name;
    DWORD start;
    LONG offset;
    int origin;
    DWORD result;
    // Where the position ends up even if the seek is refused. From 8 on, no data is left and Tell
    // is expected to fail, so the exact number is not compared.
    DWORD position;
  };
  // Over 8 bytes.
  const Case kCases[] = {
      {"begin to size", 3, 8, 0, QEM_S_OK, 8},
      {"begin past size", 3, 9, 0, QEM_E_INVALID_PARAMETER, 9},
      {"begin negative", 3, -1, 0, QEM_E_INVALID_PARAMETER, 0},
      {"current forward", 3, 5, 1, QEM_S_OK, 8},
      {"current past size", 3, 6, 1, QEM_E_INVALID_PARAMETER, 8},
      {"current before start", 0, -1, 1, QEM_E_INVALID_PARAMETER, 0},
      {"current no 32-bit wrap", 3, 0x7FFFFFFF, 1, QEM_E_INVALID_PARAMETER, 8},
      {"end 0", 3, 0, 2, QEM_S_OK, 8},
      {"end back", 3, -8, 2, QEM_S_OK, 0},
      {"end before start", 3, -9, 2, QEM_E_INVALID_PARAMETER, 0},
      {"end positive", 3, 1, 2, QEM_E_INVALID_PARAMETER, 8},
      {"unknown origin", 3, 0, 3, QEM_E_INVALID_PARAMETER, 3},
  };
  const char bytes[] = "01234567";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemA1InputString in(bytes, 8);
    ASSERT_EQ(in.Seek(static_cast<LONG>(c.start), 0), QEM_S_OK);
    EXPECT_EQ(in.Seek(c.offset, c.origin), c.result);
    // A value no row expects, so a Tell that writes nothing is noticed.
    DWORD position = 0xFFFF;
    if (c.position < 8) {
      EXPECT_EQ(in.Tell(&position), QEM_S_OK);
      EXPECT_EQ(position, c.position);
    } else {
      EXPECT_EQ(in.Tell(&position), QEM_E_EXCEPTION);  // no data left
    }
  }
}

TEST(A1InputString, ReadsWhatIsLeft) {
  const char bytes[] = "0123456789";
  CqemA1InputString in(bytes, 10);
  ASSERT_EQ(in.Seek(6, 0), QEM_S_OK);
  char buffer[10] = {};
  DWORD read = 0;
  EXPECT_EQ(in.Read(buffer, 10, &read), QEM_S_OK);
  // Ten bytes were asked for, but 10 - 6 = 4 are left; the shortfall shows in the count and not in
  // the result.
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Reading at the end is no error either: success with a count of 0.
  EXPECT_EQ(in.Read(buffer, 10, &read), QEM_S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(in.HasMore(), 0);
  ASSERT_EQ(in.Seek(20, 0), QEM_E_INVALID_PARAMETER);  // past the end: reads nothing
  EXPECT_EQ(in.Read(buffer, 10, &read), QEM_S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(in.GetName().GetLength(), 0u);

  // A seek back into the data makes the stream usable again after the refused one.
  ASSERT_EQ(in.Seek(2, 0), QEM_S_OK);
  CqemString out;
  // The limit of 100 exceeds what is left, so the string gets the 10 - 2 = 8 remaining bytes.
  EXPECT_EQ(in.ReadIntoString(out, 100, &read), QEM_S_OK);
  EXPECT_EQ(read, 8u);
  EXPECT_STREQ(out.GetText(), "23456789");
}

}  // namespace
