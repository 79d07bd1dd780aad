// CFileCutter: ranges joined in their order, the default target, and refusals that leave no
// target behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/files/file_cutter.h"
#include "testing/files.h"

namespace {

using qem::testing::ReadWholeFile;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

struct CutterCase {
  const char* name;
  std::vector<std::pair<int, int>> ranges;
  const char* expected;  // null: Cut fails and leaves no target
};

const CutterCase kCutterCases[] = {
    {"no ranges give an empty file", {}, ""},
    {"the hole between N and Q is left out", {{0, 3}, {7, 3}}, "012789"},
    {"a range of length 0 writes nothing", {{2, 0}, {4, 2}}, "45"},
    {"ranges overlap, repeat and run backwards", {{8, 2}, {0, 2}, {0, 2}, {1, 3}}, "890101123"},
    {"a range past the end is refused", {{0, 2}, {8, 5}}, nullptr},
    {"a negative offset is refused", {{-1, 2}}, nullptr},
};

TEST(PdfFileCutter, RangesInTheOrderAdded) {
  TempFolder folder("cutter-cases");
  WriteWholeFile(folder.File("src.bin"), "0123456789");
  for (const CutterCase& c : kCutterCases) {
    SCOPED_TRACE(c.name);
    CFileCutter cutter;
    cutter.sourcePath = folder.File("src.bin");
    cutter.targetPath = folder.File("out.bin");
    for (const auto& [offset, length] : c.ranges) cutter.AddRange(offset, length);
    ASSERT_EQ(cutter.Cut(), c.expected != nullptr);
    if (c.expected)
      EXPECT_EQ(ReadWholeFile(folder.File("out.bin")), c.expected);
    else
      EXPECT_FALSE(std::filesystem::exists(folder.File("out.bin")));
    std::filesystem::remove(folder.File("out.bin"));
  }
}

// A target already there (the field's scratch file of the last verification) holds exactly the
// new cut: longer old bytes are cut off, and a refused cut leaves no target behind.
TEST(PdfFileCutter, ATargetAlreadyThereHoldsOnlyTheNewCut) {
  TempFolder folder("cutter-again");
  WriteWholeFile(folder.File("src.bin"), "0123456789");
  WriteWholeFile(folder.File("out.bin"), "old bytes longer than any cut");
  const std::pair<std::vector<std::pair<int, int>>, const char*> steps[] = {
      {{{0, 3}, {7, 3}}, "012789"}, {{{5, 2}}, "56"}, {{{0, 10}}, "0123456789"}, {{{0, 11}}, nullptr}};
  for (const auto& [ranges, expected] : steps) {
    SCOPED_TRACE(expected ? expected : "refused");
    CFileCutter cutter;
    cutter.sourcePath = folder.File("src.bin");
    cutter.targetPath = folder.File("out.bin");
    for (const auto& [offset, length] : ranges) cutter.AddRange(offset, length);
    ASSERT_EQ(cutter.Cut(), expected != nullptr);
    if (expected)
      EXPECT_EQ(ReadWholeFile(folder.File("out.bin")), expected);
    else
      EXPECT_FALSE(std::filesystem::exists(folder.File("out.bin")));
  }
}

TEST(PdfFileCutter, DefaultTargetMissingSourceAndUnwritableTarget) {
  TempFolder folder("cutter-paths");
  WriteWholeFile(folder.File("x.pdf"), "abcdef");
  CFileCutter cutter;
  cutter.sourcePath = folder.File("x.pdf");
  cutter.AddRange(1, 2);
  ASSERT_TRUE(cutter.Cut());
  EXPECT_EQ(ReadWholeFile(folder.File("x.pdf.cut")), "bc");

  CFileCutter missing;
  missing.sourcePath = folder.File("none.pdf");
  EXPECT_FALSE(missing.Cut());
  EXPECT_FALSE(std::filesystem::exists(folder.File("none.pdf.cut")));

  // A folder nobody can write into, also as root: a file stands where the folder should be.
  CFileCutter unwritable;
  unwritable.sourcePath = folder.File("x.pdf");
  unwritable.targetPath = folder.File("x.pdf/out.cut");
  unwritable.AddRange(0, 1);
  EXPECT_FALSE(unwritable.Cut());
  EXPECT_EQ(ReadWholeFile(folder.File("x.pdf")), "abcdef");
}

}  // namespace
