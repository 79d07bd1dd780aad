// The compiler of the connector's build: the ";signature" mark in front of the entry of the
// signature value's inclusion, the refusal of an update without objects, and a template that
// cannot be read reported into its document; the connector's signature time.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "pdf/writer/compiler.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "testing/files.h"

namespace {

using qem::testing::ReadWholeFile;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// The contentsLine text stands alone on the template line just before the #include; marked tells
// whether the index must then hold the mark.
struct MarkCase {
  const char* name;
  const char* contentsLine;
  bool marked;
};

TEST(PdfConnectorCompiler, OnlyTheExactContentsLineMarksTheSignatureEntry) {
  const MarkCase kCases[] = {
      {"the contents key with its blank", "/Contents ", true},
      {"without the blank", "/Contents", false},
      {"with a value on the line", "/Contents <00>", false},
      {"another key", "/Reason ", false},
  };
  for (const MarkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps an earlier case's index from being read as the result of this
    // one.
    TempFolder folder("connector-compiler-mark");
    WriteWholeFile(folder.File("ph.hex"), "<0000>");
    WriteWholeFile(folder.File("u.tpl"), std::string("3 0 obj\n<< /Type /Sig\n") + c.contentsLine +
                                             "\n#include ph.hex\n>>\nendobj\ntrailer\n<< /Size 4 >>\n#output u.pdf\n");
    CPDFcompiler compiler;
    compiler.templatePath = folder.File("u.tpl");
    ASSERT_TRUE(compiler.Compile());
    const std::string index = ReadWholeFile(folder.File("u.pdf.idx"));
    const std::string pdf = ReadWholeFile(folder.File("u.pdf"));
    const std::size_t hole = pdf.find("<0000>");
    ASSERT_NE(hole, std::string::npos);
    char entry[64];
    // The included text has 6 bytes and no LF, so the compiler adds one and the entry ends 7 bytes
    // after its start.
    std::snprintf(entry, sizeof entry, "#include ph.hex  0x%.8zx 0x%.8zx\n", hole, hole + 7);
    // The first check wants the mark directly in front of this entry, the second rules out a mark
    // elsewhere in the index. The entry itself must be there in both cases.
    EXPECT_EQ(index.find(std::string(";signature\r\n") + entry) != std::string::npos, c.marked) << index;
    EXPECT_EQ(index.find(";signature") != std::string::npos, c.marked) << index;
    EXPECT_NE(index.find(entry), std::string::npos) << index;
  }
}

TEST(PdfConnectorCompiler, AnUpdateWithoutObjectsIsRefusedAndTouchesNoFile) {
  TempFolder folder("connector-compiler-empty");
  WriteWholeFile(folder.File("n.tpl"), "<<\n/Size 1\n>>\n(tail)\n#output n.pdf\n");
  // The output exists before the compile, so the refusal has to come before the file is opened for
  // writing; otherwise "earlier" would be lost.
  WriteWholeFile(folder.File("n.pdf"), "earlier");
  CPDFcompiler compiler;
  compiler.templatePath = folder.File("n.tpl");
  EXPECT_FALSE(compiler.Compile());
  ASSERT_EQ(compiler.errors.size(), 1u);
  EXPECT_EQ(compiler.errors[0], "IDS_ERR_NOOBJECTS");
  EXPECT_EQ(ReadWholeFile(folder.File("n.pdf")), "earlier");
  EXPECT_FALSE(std::filesystem::exists(folder.File("n.pdf.idx")));
}

TEST(PdfConnectorCompiler, ATemplateThatCannotBeReadSetsItsDocumentsCode) {
  TempFolder folder("connector-compiler-missing");
  CPDFDoc doc;
  // The code is set to a known value first, because a document that was never loaded already
  // reports an error code.
  doc.SetLastErrorCode(qem::pdf::kErrorNone);
  CPDFcompiler compiler;
  compiler.templatePath = folder.File("missing.tpl");
  compiler.document = &doc;
  EXPECT_FALSE(compiler.Compile());
  EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorBadArgument);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PdfConnectorCompiler, AnOutputFolderWithOrWithoutItsLastSeparatorGivesOnePath) {
  TempFolder folder("connector-compiler-path");
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    // The first pass writes the folder as it stands, the second with a slash at its end. Both
    // passes use the same template and output names, so the second replaces the files of the
    // first.
    WriteWholeFile(folder.File("p.tpl"), "#path " + folder.path().string() + (i ? "/" : "") +
                                             "\n#output p.pdf\n1 0 obj\n1\nendobj\ntrailer\n<< >>\n");
    CPDFcompiler compiler;
    compiler.templatePath = folder.File("p.tpl");
    ASSERT_TRUE(compiler.Compile());
    // Normalizing folds doubled separators, so the comparison is about the place named and not its
    // spelling.
    paths[i] = std::filesystem::path(compiler.OutputPath()).lexically_normal().string();
  }
  EXPECT_EQ(paths[0], paths[1]);
  EXPECT_EQ(paths[0], std::filesystem::path(folder.File("p.pdf")).lexically_normal().string());
}

TEST(PdfConnectorCompiler, TheSignatureTimeHasTwoDigitsEachAndItsSeconds) {
  TempFolder folder("connector-sigdate");
  // The file has no cross-reference table and no startxref, only objects and a trailer, and the
  // load must still succeed.
  WriteWholeFile(folder.File("d.pdf"),
                 "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] "
                 "/Count 0 >>\nendobj\ntrailer\n<< /Size 3 /Root 1 0 R >>\n%%EOF\n");
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(folder.File("d.pdf").c_str()));
  doc.SetTempDir(folder.path().c_str());
  ASSERT_TRUE(doc.CreateSignatureDictionary());
  const std::string date = doc.GetProperty("SIGDATE");
  // The pattern covers the whole value and fixes its width: "05.01.2024  09:05:07" fits, with two
  // blanks before the hour, while "5.1.2024 9:5:7" does not. It checks the shape, not the
  // calendar: day 39 would fit as well.
  EXPECT_TRUE(std::regex_match(date, std::regex("[0-3][0-9]\\.[01][0-9]\\.[0-9]{4}  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << date;
}

}  // namespace
