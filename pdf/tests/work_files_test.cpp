// Work-file names, the size of the signature's hole, the hexadecimal signature file and
// appending files.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/document/document.h"
#include "testing/files.h"

namespace {

using qem::testing::ReadWholeFile;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// A null value leaves SIG_FILE_SIZE unset, so that case covers the default size.
struct SizeCase {
  const char* value;
  int size;
};

// Zero, negative and non-numeric values fall back to 16364. The smallest positive value, 1, is
// taken as it is, so no larger minimum applies.
const SizeCase kSizeCases[] = {{nullptr, 16364}, {"8000", 8000}, {"0", 16364}, {"-5", 16364}, {"abc", 16364}, {"1", 1}};

TEST(PdfWorkFiles, PlaceholderSizes) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    CPDFDoc doc;
    if (c.value) doc.SetProperty("SIG_FILE_SIZE", c.value);
    EXPECT_EQ(doc.GetSigFileSize(), c.size);
    const std::string placeholder = doc.GetContentsPlaceholder();
    // Each signature byte takes two hex digits between the angle brackets: 8000 bytes give 16000
    // zeros and a text of 16002 characters.
    EXPECT_EQ(placeholder, "<" + std::string(2 * c.size, '0') + ">");
  }
  // The default works out as 2 * 16364 + 2 = 32730.
  EXPECT_EQ(CPDFDoc().GetContentsPlaceholder().size(), 32730u);
}

TEST(PdfWorkFiles, NamesOnceInTheTemporaryFolder) {
  TempFolder folder("work-names");
  CPDFDoc doc;
  doc.SetTempDir(folder.path().c_str());
  doc.EnsureWorkFileNames();
  const std::string work = doc.GetWorkFile();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(std::filesystem::path(work).parent_path(), folder.path());
  EXPECT_EQ(doc.GetCutFile(), work + ".cut");
  EXPECT_EQ(doc.GetIndexFile(), work + ".idx");
  EXPECT_EQ(doc.GetHexFile(), work + ".p7s");
  // These two files must exist as soon as the names are given; the cut file below is written by
  // the test itself.
  EXPECT_TRUE(std::filesystem::exists(doc.GetContentsFile()));
  EXPECT_TRUE(std::filesystem::exists(doc.GetTemplateFile()));
  // A second call must keep the names, or files already written under the first ones would be lost
  // to the document.
  doc.EnsureWorkFileNames();
  EXPECT_EQ(doc.GetWorkFile(), work);
  // The pool must also delete a file that was created only after its name had been handed out.
  WriteWholeFile(doc.GetCutFile(), "x");
  doc.GetTempFilePool().DeleteAll();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  CPDFDoc embedding;
  embedding.SetTempDir(folder.path().c_str());
  // A placeholder file set by the caller keeps its name, and naming the work files must not create
  // it.
  embedding.SetPlaceholderFile(folder.File("given.hex").c_str());
  embedding.EnsureWorkFileNames();
  EXPECT_EQ(embedding.GetContentsFile(), folder.File("given.hex"));
  EXPECT_FALSE(std::filesystem::exists(folder.File("given.hex")));
}

TEST(PdfWorkFiles, HexFileOfTheSignature) {
  TempFolder folder("work-hex");
  WriteWholeFile(folder.File("sig.p7s"), std::string("\x01\xab\xff", 3));
  // The last argument is the hole's size in bytes: three signature bytes and two bytes of padding
  // give ten digits.
  ASSERT_TRUE(CPDFDoc::WriteHexFile(folder.File("sig.p7s"), folder.File("out.hex"), 5));
  EXPECT_EQ(ReadWholeFile(folder.File("out.hex")), "<01abff0000>");
  // A stale file is replaced whole; a signature larger than the hole writes nothing.
  ASSERT_TRUE(CPDFDoc::WriteHexFile(folder.File("sig.p7s"), folder.File("out.hex"), 3));
  // The new text has 8 characters and the old one had 12, so leftovers of the stale file would
  // show here.
  EXPECT_EQ(ReadWholeFile(folder.File("out.hex")), "<01abff>");
  EXPECT_FALSE(CPDFDoc::WriteHexFile(folder.File("sig.p7s"), folder.File("big.hex"), 2));
  EXPECT_FALSE(std::filesystem::exists(folder.File("big.hex")));
  EXPECT_FALSE(CPDFDoc::WriteHexFile(folder.File("none.p7s"), folder.File("none.hex"), 5));
  // Just sig.p7s and out.hex remain: the two refused calls left neither an output nor a temporary
  // file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(PdfWorkFiles, AppendFile) {
  TempFolder folder("work-append");
  WriteWholeFile(folder.File("a"), "head");
  WriteWholeFile(folder.File("b"), "tail");
  EXPECT_TRUE(CPDFDoc::AppendFile(folder.File("a"), folder.File("b")));
  EXPECT_EQ(ReadWholeFile(folder.File("a")), "headtail");
  // A missing source leaves the target unchanged, and a missing target is not created.
  EXPECT_FALSE(CPDFDoc::AppendFile(folder.File("a"), folder.File("missing")));
  EXPECT_FALSE(CPDFDoc::AppendFile(folder.File("missing"), folder.File("b")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
  EXPECT_EQ(ReadWholeFile(folder.File("a")), "headtail");
}

}  // namespace

namespace {

TEST(PdfWorkFiles, SignatureRangesFromTheIndexWithAndWithoutItsInclusionLine) {
  TempFolder folder("work-ranges");
  CPDFDoc doc;
  doc.SetTempDir(folder.path().c_str());
  doc.EnsureWorkFileNames();
  // The inclusion line must carry this document's own contents file name, so the index text is
  // built at run time.
  const std::string include = "#include " + doc.GetContentsFile();
  struct RangesCase {
    const char* name;
    std::string index;
    int s1, l1, s2, l2;
  };
  // In the good cases the first range covers 0 to 0x10 = 16. The second starts at 31, one below
  // 0x20, and runs to the EOF offset 0x40 = 64, hence 64 - 31 = 33. Without either line the result
  // is -1 and 0 for both ranges.
  const RangesCase cases[] = {
      {"with the ';' line", ";" + doc.GetContentsFile() + "\n" + include + "  0x00000010 0x00000020\nEOF  0x00000040\r\n",
       0, 16, 31, 33},
      {"by the shortened prefix", include + "  0x00000010 0x00000020\nEOF  0x00000040\r\n", 0, 16, 31, 33},
      {"without the EOF line", include + "  0x00000010 0x00000020\n", -1, 0, -1, 0},
      {"without the inclusion line", "1 0 obj  0x00000000 0x00000010\nEOF  0x00000040\r\n", -1, 0, -1, 0},
  };
  for (const RangesCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(doc.GetIndexFile(), c.index);
    // The outputs start at 9, a value no case expects, so a failing read that leaves them
    // untouched is noticed.
    int s1 = 9, l1 = 9, s2 = 9, l2 = 9;
    doc.ReadSignatureRanges(&s1, &l1, &s2, &l2);
    EXPECT_EQ(s1, c.s1);
    EXPECT_EQ(l1, c.l1);
    EXPECT_EQ(s2, c.s2);
    EXPECT_EQ(l2, c.l2);
  }
}

}  // namespace
