// CPDFcompiler: templates compiled to the exact bytes of the output and its index, the
// directives, includes, the cross-reference runs, failures that leave no file, and an update
// over a real document that qpdf accepts.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/writer/compiler.h"
#include "pdf/tests/pdf_test_support.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::testing::ReadFileOrEmpty;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// Each call runs a fresh compiler, so no state passes from one template to the next. Only the
// result comes back: tests look at the output and index on disk.
bool CompileTemplate(const std::string& path) {
  CPDFcompiler compiler;
  compiler.templatePath = path;
  return compiler.Compile();
}

// Template lines end in LF and come out with CRLF, while the included bytes stay as they are. The
// comment line, the empty line and the directives add nothing to the output.
TEST(PdfCompiler, TemplateWithObjectsFiveToSevenAndTwelveGivesTheExactFileAndIndex) {
  TempFolder folder("compiler-golden");
  WriteWholeFile(folder.File("base.pdf"), "BASE\n");
  WriteWholeFile(folder.File("u.tpl"),
                 "// dropped\n#include base.pdf\n5 0 obj\n<< /A 1 >>\nendobj\n\n6 0 obj\n(six)\nendobj\n"
                 "7 0 obj\n7\nendobj\n12 0 obj\n<< /Type /Sig >>\nendobj\ntrailer\n<<\n/Size 13\n>>\n"
                 "#output out.pdf\n");
  ASSERT_TRUE(CompileTemplate(folder.File("u.tpl")));
  // The offsets are running sums: the base takes 5 bytes, so object 5 starts at 5; its lines take
  // 9 + 12 + 8 = 29 bytes, which puts object 6 at 34, then 58 and 78, and the table at 114.
  // Objects 5 to 7 share the run "5 3" and 12 needs its own. The free entry holds 13, one above
  // the highest object number.
  const std::string xref =
      "xref\r\n0 1 \r\n0000000013 65535 f\r\n5 3 \r\n0000000005 00000 n\r\n0000000034 00000 n\r\n"
      "0000000058 00000 n\r\n12 1 \r\n0000000078 00000 n\r\ntrailer\r\n<<\r\n/Size 13\r\n>>\r\n"
      "startxref\r\n114\r\n";
  EXPECT_EQ(ReadWholeFile(folder.File("out.pdf")),
            "BASE\n5 0 obj\r\n<< /A 1 >>\r\nendobj\r\n6 0 obj\r\n(six)\r\nendobj\r\n7 0 obj\r\n7\r\nendobj\r\n"
            "12 0 obj\r\n<< /Type /Sig >>\r\nendobj\r\n" + xref + "%%EOF\r\n");
  char tail[64];
  // Both numbers are end positions: the first is where the startxref value's line ends, the second
  // lies 7 bytes further, after "%%EOF" and its CRLF.
  std::snprintf(tail, sizeof tail, "xref  0x%.8zx\r\nEOF  0x%.8zx\r\n", 114 + xref.size(), 114 + xref.size() + 7);
  // An index line holds the start and end of its entry in hexadecimal, so object 5 runs from 0x05
  // to 0x22, where object 6 starts. The last object's line has two blanks between its numbers and
  // ends in CRLF, unlike the lines before it.
  EXPECT_EQ(ReadWholeFile(folder.File("out.pdf.idx")),
            "#include base.pdf  0x00000000 0x00000005\n5 0 obj  0x00000005 0x00000022\n"
            "6 0 obj  0x00000022 0x0000003a\n7 0 obj  0x0000003a 0x0000004e\n"
            "12 0 obj  0x0000004e  0x00000072\r\n" + std::string(tail));
}

// The later #output wins over the earlier one, and #path moves the output to the other folder. A
// missing include doesn't fail the compile.
TEST(PdfCompiler, DirectivesIncludesAndLinesFollowTheTemplateLanguage) {
  TempFolder folder("compiler-lines");
  TempFolder elsewhere("compiler-lines-out");
  WriteWholeFile(folder.File("nolf.bin"), "AB");
  WriteWholeFile(elsewhere.File("abs.bin"), "CD\n");
  WriteWholeFile(folder.File("t.tpl"),
                 "#output first.pdf\n#include nolf.bin\n#include " + elsewhere.File("abs.bin") +
                     "\n#include missing.bin\n#note kept\n   \n1 0 obj\n<< >>\nendobj\ntrailer\n>>\n#path " +
                     elsewhere.path().string() + "\n#output second.pdf\n");
  ASSERT_TRUE(CompileTemplate(folder.File("t.tpl")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("first.pdf")));
  const std::string out = ReadWholeFile(elsewhere.File("second.pdf"));
  // An LF only where the included file lacks one; a line of blanks is a line.
  EXPECT_EQ(out.substr(0, 20), "AB\nCD\n   \r\n1 0 obj\r\n") << out;
  // "AB" with its added LF and "CD" with its own take 6 bytes and the line of blanks 5 more, so
  // object 1 starts at 11. Its 24 bytes put the table at 35.
  EXPECT_NE(out.find("0000000002 65535 f\r\n1 1 \r\n0000000011 00000 n\r\ntrailer\r\n>>\r\nstartxref\r\n35\r\n%%EOF\r\n"),
            std::string::npos)
      << out;
  const std::string index = ReadWholeFile(elsewhere.File("second.pdf.idx"));
  // The missing file and the unknown directive both keep an index line, with equal start and end
  // because they add no bytes at offset 6.
  EXPECT_NE(index.find("#include missing.bin  0x00000006 0x00000006\n#note kept  0x00000006 0x00000006\n"),
            std::string::npos)
      << index;
}

// Without #output the result takes the template's name plus ".pdf". The first definition takes 20
// bytes, hence the offsets 0 and 20 for the two entries of object 3.
TEST(PdfCompiler, DefaultOutputBesideTheTemplateAndTwiceDefinedObjects) {
  TempFolder folder("compiler-default");
  WriteWholeFile(folder.File("x.tpl"), "3 0 obj\n1\nendobj\n3 0 obj\n2\nendobj\n3  0 obj\n9\nendobj\ntrailer\n>>\n");
  ASSERT_TRUE(CompileTemplate(folder.File("x.tpl")));
  const std::string out = ReadWholeFile(folder.File("x.tpl.pdf"));
  // Each definition fills the first entry still holding its placeholder, each in a run of its
  // own; "3  0 obj" finds no entry of its text and leaves its placeholder.
  EXPECT_NE(out.find("0 1 \r\n0000000004 65535 f\r\n3 1 \r\n0000000000 00000 n\r\n3 1 \r\n0000000020 00000 n\r\n"
                     "3 1 \r\n<3 0> 00000 n\r\n"),
            std::string::npos)
      << out;
}

// The trailer lines are held back and written after the table, without a "trailer" keyword since
// the template has none. What follows them is the body: "(tail)" and its CRLF make 8 bytes, the
// startxref value.
TEST(PdfCompiler, WithoutATrailerLineTheLinesUpToTheFirstClosingBracketsAreTheTrailer) {
  TempFolder folder("compiler-notrailer");
  WriteWholeFile(folder.File("n.tpl"), "<<\n/Size 1\n>>\n(tail)\n");
  ASSERT_TRUE(CompileTemplate(folder.File("n.tpl")));
  EXPECT_EQ(ReadWholeFile(folder.File("n.tpl.pdf")),
            "(tail)\r\nxref\r\n0 1 \r\n0000000001 65535 f\r\n<<\r\n/Size 1\r\n>>\r\nstartxref\r\n8\r\n%%EOF\r\n");
}

TEST(PdfCompiler, FailuresLeaveNoOutput) {
  TempFolder folder("compiler-fail");
  EXPECT_FALSE(CompileTemplate(folder.File("missing.tpl")));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  WriteWholeFile(folder.File("t.tpl"), "#path " + folder.File("no/such/folder") + "\n1 0 obj\n1\nendobj\n");
  EXPECT_FALSE(CompileTemplate(folder.File("t.tpl")));
  // The one entry left is the template itself: neither an output nor the folder named by #path was
  // created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PdfCompiler, AnUpdateOverARealDocumentPassesQpdfCheck) {
  TempFolder folder("compiler-qpdf");
  const std::string base = qem::pdf::test::ClassicPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
  WriteWholeFile(folder.File("base.pdf"), base);
  const std::size_t startxref = base.rfind("startxref");
  // The number stands on the line after the last startxref; stoul stops at the first character
  // that is no digit. It becomes /Prev, which links the update to the base's own table.
  const std::string prev = std::to_string(std::stoul(base.substr(base.find('\n', startxref) + 1)));
  WriteWholeFile(folder.File("u.tpl"), "#include " + folder.File("base.pdf") +
                                           "\n4 0 obj\n<< /Producer (update) >>\nendobj\ntrailer\n<< /Size 5 "
                                           "/Root 1 0 R /Info 4 0 R /Prev " + prev + " >>\n>>\n#output u.pdf\n");
  ASSERT_TRUE(CompileTemplate(folder.File("u.tpl")));
  const auto check = RunCommand({"qpdf", "--check", folder.File("u.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The exit code and the text are both checked, so a file that qpdf accepts only with a warning
  // fails here too.
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

}  // namespace

namespace {

TEST(PdfCompiler, ACountedIncludeGivesTheSameOffsetsWithoutTheBytes) {
  qem::testing::TempFolder folder("compiler-counted");
  qem::testing::WriteWholeFile(folder.File("doc.pdf"), "DOCUMENT BYTES");  // no LF at the end: one is counted
  const std::string body = "#include " + folder.File("doc.pdf") + "\n4 0 obj\n<< >>\nendobj\ntrailer\n<< /Size 5 >>\n>>\n";
  qem::testing::WriteWholeFile(folder.File("whole.tpl"), body + "#output whole.pdf\n");
  qem::testing::WriteWholeFile(folder.File("counted.tpl"), body + "#output counted.pdf\n");
  CPDFcompiler whole;
  whole.templatePath = folder.File("whole.tpl");
  ASSERT_TRUE(whole.Compile());
  CPDFcompiler counted;
  counted.templatePath = folder.File("counted.tpl");
  // The path must be the one the #include line names; both come from the same File call.
  counted.countedInclude = folder.File("doc.pdf");
  ASSERT_TRUE(counted.Compile());
  const std::string full = qem::testing::ReadWholeFile(folder.File("whole.pdf"));
  // "DOCUMENT BYTES" has 14 bytes and the counted LF makes 15. The counted output starts after
  // them, yet its table still holds offsets for the whole file, so it fits only behind those 15
  // bytes. The index is the same in both cases.
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("counted.pdf")), full.substr(15));
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("counted.pdf.idx")),
            qem::testing::ReadWholeFile(folder.File("whole.pdf.idx")));
}

}  // namespace
