// Tests of CqemFile: one table of reads, writes, seeks and sizes run on a memory file and on a
// disk file alike, then what only one kind does.
#include "core/base/file.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qem::testing::TempPath;

struct Step {
  enum Op { kWrite, kRead, kSeek, kPosition, kSize } op;
  std::string bytes;  // written, or expected from a read
  LONG number;        // read count, seek distance
  int origin;
  DWORD result;
  DWORD out;  // count read or written, old position, position, size
};

const Step kSteps[] = {
    {Step::kWrite, "abcde", 0, 0, QEM_S_OK, 5},
    {Step::kSize, "", 0, 0, QEM_S_OK, 5},
    {Step::kPosition, "", 0, 0, QEM_S_OK, 5},
    {Step::kSeek, "", 0, 0, QEM_S_OK, 5},
    {Step::kRead, "abc", 3, 0, QEM_S_OK, 3},
    {Step::kRead, "de", 10, 0, QEM_S_OK, 2},
    {Step::kRead, "", 10, 0, QEM_S_OK, 0},  // at the end: nothing, still success
    {Step::kSeek, "", -2, 2, QEM_S_OK, 5},
    {Step::kRead, "de", 5, 0, QEM_S_OK, 2},
    {Step::kWrite, "xy", 0, 0, QEM_S_OK, 2},
    {Step::kSize, "", 0, 0, QEM_S_OK, 7},
    {Step::kSeek, "", 1, 0, QEM_S_OK, 7},
    {Step::kRead, "bcdexy", 100, 0, QEM_S_OK, 6},
    {Step::kSeek, "", 0, 7, QEM_E_INVALID_PARAMETER, 7},  // old position handed out first
    {Step::kSeek, "", 3, 1, QEM_S_OK, 7},
    {Step::kPosition, "", 0, 0, QEM_S_OK, 10},  // past the end is allowed
    {Step::kSeek, "", -1, 2, QEM_S_OK, 10},
    {Step::kRead, "y", 4, 0, QEM_S_OK, 1},
    {Step::kWrite, "", 0, 0, QEM_S_OK, 0},
    {Step::kSize, "", 0, 0, QEM_S_OK, 7},
};

void RunSteps(CqemFile& file) {
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& s = kSteps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    DWORD out = 0xDEAD;
    switch (s.op) {
      case Step::kWrite:
        EXPECT_EQ(file.Write(s.bytes.data(), static_cast<DWORD>(s.bytes.size()), &out), s.result);
        break;
      case Step::kRead: {
        std::vector<char> buffer(static_cast<std::size_t>(s.number) + 1);
        EXPECT_EQ(file.Read(buffer.data(), static_cast<DWORD>(s.number), &out), s.result);
        EXPECT_EQ(std::string(buffer.data(), std::min<DWORD>(out, static_cast<DWORD>(s.number))),
                  s.bytes);
        break;
      }
      case Step::kSeek:
        EXPECT_EQ(file.Seek(s.number, s.origin, &out), s.result);
        break;
      case Step::kPosition:
        EXPECT_EQ(file.GetPosition(&out), s.result);
        break;
      case Step::kSize:
        EXPECT_EQ(file.GetSize(&out), s.result);
        break;
    }
    EXPECT_EQ(out, s.out);
  }
}

TEST(File, MemoryFileFollowsTheTable) {
  CqemString backing;
  CqemFile file;
  file.AttachString(&backing);
  EXPECT_TRUE(file.IsOpen());
  RunSteps(file);
  EXPECT_STREQ(backing.GetText(), "abcdexy");
}

TEST(File, DiskFileFollowsTheTable) {
  const std::string path = TempPath("table.bin");
  CqemFile file;
  ASSERT_EQ(file.Open(path.c_str(), 1), QEM_S_OK);
  RunSteps(file);
  EXPECT_EQ(file.Close(), QEM_S_OK);
  EXPECT_EQ(qem::testing::ReadWholeFile(path), "abcdexy");
}

TEST(File, OpenModesAndErrors) {
  CqemFile file;
  EXPECT_EQ(file.Open(TempPath("missing").c_str(), 0), 0xEFFF0002u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Open(TempPath("x").c_str(), 3), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(file.Open(nullptr, 0), QEM_E_INVALID_PARAMETER);

  const std::string path = TempPath("append.txt");
  std::ofstream(path) << "abc";
  ASSERT_EQ(file.Open(path.c_str(), 2), QEM_S_OK);
  DWORD position = 0;
  EXPECT_EQ(file.GetPosition(&position), QEM_S_OK);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(file.Write("de", 2, nullptr), QEM_S_OK);
  EXPECT_EQ(file.Close(), QEM_S_OK);
  EXPECT_EQ(file.Close(), 0u);
  EXPECT_EQ(qem::testing::ReadWholeFile(path), "abcde");

  ASSERT_EQ(file.Open(path.c_str(), 0), QEM_S_OK);  // read only
  EXPECT_GT(file.Write("x", 1, nullptr), 0xEFFF0000u);
  DWORD old = 0;
  EXPECT_GT(file.Seek(-1, 0, &old), 0xEFFF0000u);  // before the start of a file
}

TEST(File, WithoutSourceAndMemoryOnlyRules) {
  CqemFile none;
  char buffer[8];
  DWORD n = 0;
  EXPECT_EQ(none.Read(buffer, 8, &n), QEM_E_EXCEPTION);
  EXPECT_EQ(none.Write("a", 1, &n), QEM_E_EXCEPTION);
  EXPECT_EQ(none.Seek(0, 0, nullptr), QEM_E_EXCEPTION);
  EXPECT_EQ(none.GetPosition(&n), QEM_E_EXCEPTION);
  EXPECT_EQ(none.GetPosition(nullptr), QEM_S_OK);
  EXPECT_EQ(none.GetSize(&n), QEM_E_EXCEPTION);

  // Reads stop at the size kept at the last write.
  CqemString backing("abcde");
  CqemFile memory;
  memory.AttachString(&backing);
  backing.Append("fgh");  // grown behind the file's back
  EXPECT_EQ(memory.Read(buffer, 8, &n), QEM_S_OK);
  EXPECT_EQ(std::string(buffer, n), "abcde");
  // Writes append whatever the position.
  ASSERT_EQ(memory.Seek(0, 0, nullptr), QEM_S_OK);
  EXPECT_EQ(memory.Write("xy", 2, &n), QEM_S_OK);
  EXPECT_STREQ(backing.GetText(), "abcdefghxy");
  DWORD position = 0;
  memory.GetPosition(&position);
  EXPECT_EQ(position, 10u);
  // Moving before the start stops at 0.
  EXPECT_EQ(memory.Seek(-100, 2, nullptr), QEM_S_OK);
  memory.GetPosition(&position);
  EXPECT_EQ(position, 0u);
  // A string shortened behind the file's back clips the size and the reads.
  backing.SetLength(2);
  EXPECT_EQ(memory.GetSize(&n), QEM_S_OK);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(memory.Seek(5, 0, nullptr), QEM_S_OK);
  EXPECT_EQ(memory.Read(buffer, 8, &n), QEM_S_OK);
  EXPECT_EQ(n, 0u);
  memory.GetPosition(&position);
  EXPECT_EQ(position, 2u);  // a read past the end pulls the position back to it
  EXPECT_EQ(memory.Close(), QEM_S_OK);
  EXPECT_FALSE(memory.IsOpen());
}

}  // namespace
