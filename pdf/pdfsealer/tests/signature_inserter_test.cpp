// The signed file rebuilt from a prepared data file and a signature by its /ByteRange: the
// layout of the ranges and the gap, the last usable /ByteRange, and the refusals that leave
// the output as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf/pdfsealer/signature_inserter.h"
#include "platform/os/replacement_file.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::ReadFileOrEmpty;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// Prepared bytes of length total whose /ByteRange text (at offset 20) is entry; the rest 'a'.
std::string Prepared(const std::string& entry, std::size_t total) {
  std::string bytes(total, 'a');
  bytes.replace(20, entry.size(), entry);
  return bytes;
}

TEST(PdfSignatureInserter, RangesAndGapAtTheirOffsets) {
  TempFolder folder("inserter-layout");
  const std::string prepared = Prepared("/ByteRange [0 100 300 50]", 150);
  WriteWholeFile(folder.File("p.tmp"), prepared);
  std::string signature(40, '\0');
  for (int i = 0; i < 40; ++i) signature[i] = static_cast<char>(0xA0 + i);
  WriteWholeFile(folder.File("p.tmp.p7s"), signature);
  ASSERT_EQ(InsertSignatureFiles(folder.File("p.tmp"), folder.File("p.tmp.p7s"), folder.File("out.pdf")), 0u);
  const std::string out = ReadFileOrEmpty(folder.File("out.pdf"));
  ASSERT_EQ(out.size(), 350u);
  EXPECT_EQ(out.substr(0, 100), prepared.substr(0, 100));
  EXPECT_EQ(out.substr(300), prepared.substr(100, 50));
  EXPECT_EQ(out[100], '<');
  EXPECT_EQ(out.substr(101, 4), "A0A1");
  EXPECT_EQ(out.substr(177, 4), "C6C7");
  EXPECT_EQ(out.substr(181, 118), std::string(118, '0'));
  EXPECT_EQ(out[299], '>');
  EXPECT_FALSE(fs::exists(platform::ReplacementNameOf(folder.File("out.pdf"))));
}

TEST(PdfSignatureInserter, LastUsableByteRangeWins) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"two entries: the later", "xxxxxxxxxxxx/ByteRange [1 2 3 4] /ByteRange  [5 6 7 8]", 33},
      {"a line feed before the bracket is not skipped", "xxxxxxxxxxxx/ByteRange [1 2 3 4] /ByteRange\n[5 6 7 8]", 12},
      {"no bracket at all", "xxxxxxxxxxxx/ByteRange 1 2 3 4", -1},
      {"below position 10 never", "/ByteRange [0 1 2 3]", -1},
      {"at the end without its bracket", "xxxxxxxxxxxx/ByteRange", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CqemSignatureInserter::FindByteRange(c.bytes), c.expected) << c.what;
  CqemSignatureInserter::Ranges r;
  ASSERT_TRUE(CqemSignatureInserter::ParseByteRange(cases[0].bytes, 33, r));
  EXPECT_EQ(r.a0, 5);
  EXPECT_EQ(r.a3, 8);
  EXPECT_FALSE(CqemSignatureInserter::ParseByteRange("xxxxxxxxxxxx/ByteRange [1 2 3", 12, r)) << "three numbers";
}

// Each refusal answers 3 (4 for a signature larger than the gap's room) and leaves an earlier
// output whole.
TEST(PdfSignatureInserter, RefusalsLeaveTheOutputAsItWas) {
  struct Case {
    const char* what;
    std::string prepared;
    std::size_t signatureBytes;
    DWORD expected = CqemSignatureInserter::kRefused;
  };
  const Case cases[] = {
      {"a line feed behind /ByteRange", Prepared("/ByteRange\n[0 100 300 50]", 150), 10},
      {"the first range not at 0", Prepared("/ByteRange [5 100 300 50]", 155), 10},
      {"ranges past the data", Prepared("/ByteRange [0 100 300 80]", 150), 10},
      {"no room for the brackets", Prepared("/ByteRange [0 100 101 50]", 150), 0},
      {"ranges past the data and a signature too big", Prepared("/ByteRange [0 100 300 80]", 150), 100},
      {"a signature one byte too big for the gap", Prepared("/ByteRange [0 100 300 50]", 150), 100,
       CqemSignatureInserter::kTooLarge},
      {"a signature far too big for the gap", Prepared("/ByteRange [0 100 300 50]", 150), 5000,
       CqemSignatureInserter::kTooLarge},
      {"an empty prepared file", std::string(), 10},
  };
  TempFolder folder("inserter-refusals");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(folder.File("p.tmp"), c.prepared);
    WriteWholeFile(folder.File("p.tmp.p7s"), std::string(c.signatureBytes, 'S'));
    WriteWholeFile(folder.File("out.pdf"), std::string("earlier"));
    EXPECT_EQ(InsertSignatureFiles(folder.File("p.tmp"), folder.File("p.tmp.p7s"), folder.File("out.pdf")),
              c.expected);
    EXPECT_EQ(ReadFileOrEmpty(folder.File("out.pdf")), "earlier");
  }
  WriteWholeFile(folder.File("p.tmp"), Prepared("/ByteRange [0 100 300 50]", 150));
  EXPECT_NE(InsertSignatureFiles(folder.File("p.tmp"), folder.File("missing.p7s"), folder.File("out.pdf")), 0u);
  EXPECT_EQ(ReadFileOrEmpty(folder.File("out.pdf")), "earlier");
  // The room is the gap less its brackets, two hex digits a byte: 99 bytes fill it.
  WriteWholeFile(folder.File("p.tmp.p7s"), std::string(99, 'S'));
  EXPECT_EQ(InsertSignatureFiles(folder.File("p.tmp"), folder.File("p.tmp.p7s"), folder.File("out.pdf")), 0u);
  std::string filled = "<";
  for (int i = 0; i < 99; ++i) filled += "53";
  EXPECT_EQ(ReadFileOrEmpty(folder.File("out.pdf")).substr(100, 200), filled + ">");
}

// A /ByteRange far from the end of a large prepared file, across the search windows.
TEST(PdfSignatureInserter, LargePreparedFileIsSearchedAndCopiedInBlocks) {
  TempFolder folder("inserter-large");
  const std::size_t a1 = (3u << 20) + 17, a3 = (2u << 20) + 5, gap = 1000;
  std::string prepared(a1 + a3, 'b');
  const std::string entry = "/ByteRange [0 " + std::to_string(a1) + " " + std::to_string(a1 + gap) + " " +
                            std::to_string(a3) + "]";
  // Just before the first block boundary counted from the end, so the entry spans two windows.
  const std::size_t at = prepared.size() - (1u << 20) - 5;
  prepared.replace(at, entry.size(), entry);
  WriteWholeFile(folder.File("p.tmp"), prepared);
  WriteWholeFile(folder.File("p.tmp.p7s"), std::string(100, 'S'));
  ASSERT_EQ(InsertSignatureFiles(folder.File("p.tmp"), folder.File("p.tmp.p7s"), folder.File("out.pdf")), 0u);
  const std::string out = ReadFileOrEmpty(folder.File("out.pdf"));
  ASSERT_EQ(out.size(), a1 + gap + a3);
  EXPECT_EQ(out.substr(0, a1), prepared.substr(0, a1));
  EXPECT_EQ(out.substr(a1 + gap), prepared.substr(a1));
}

}  // namespace
