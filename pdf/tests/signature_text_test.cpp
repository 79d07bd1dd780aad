// The visible signature's text stream: font sizes from the box, the big line, escaped texts and
// the exact operators of the stream.
#include <gtest/gtest.h>

#include "pdf/document/document.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// A document whose template is the text (no file of its own).
struct TextDocument {
  explicit TextDocument(const std::string& text) : folder("signature-text") {
    WriteWholeFile(folder.File("t.cfg"), text);
    doc.SetProperty("SIG_TEMPLATE_FILE", folder.File("t.cfg").c_str());
  }
  TempFolder folder;
  CPDFDoc doc;
};

TEST(PdfSignatureText, EscapesBackslashesFirstThenBrackets) {
  EXPECT_EQ(CPDFDoc::EscapePDFText("Müller (Test) \\"), "Müller \\(Test\\) \\\\");
  EXPECT_EQ(CPDFDoc::EscapePDFText(") Tj /F1 99 Tf ("), "\\) Tj /F1 99 Tf \\(");
}

// The stream's numbers have a point under every locale of the process (the writer runs inside
// its caller's, which a Qt program sets to the user's).
constexpr const char* kLocales[] = {"C.UTF-8", "de_DE.UTF-8"};

TEST(PdfSignatureText, LinesWithoutABigLineGiveTheExactStream) {
  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    qem::testing::ProcessLocale process(locale);
    ASSERT_TRUE(process.Active());
    TextDocument t(
        "[global]\nvisible=true\n[text]\nvisible=true\nlinecount=3\nline1=Müller (Test) "
        "\\\nline2=\nline3=x)y\n");
    std::string out;
    t.doc.BuildTextAppearance(out, 200, 60, 0, 60);
    // v = min(200 / 14, 60 / 4) = 14.286; F2 = v / 2.1 = 6.803. The text in WinAnsiEncoding.
    EXPECT_EQ(out,
              "q\r1 1 198.000 58.000 re\rW* n\rq\r1 0 0 1 1 1 cm\r0 0 198.000 58.000 re\rW n\r1 0 "
              "0 1 -1 -1 cm\r0 g\r"
              "1 i\rBT\r/TT0 1 Tf\r0 Tc 0 Tw 0 Ts 100 Tz 0 Tr 6.803 0 0 6.803 7.143 49.796 Tm\r"
              "(M\xFCller \\(Test\\) \\\\)Tj\r0 -1.2 TD\r(x\\)y)Tj\rET\rQ\rQ\r\n");
  }
}

TEST(PdfSignatureText, ABigLineAtTheCappedSize) {
  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    qem::testing::ProcessLocale process(locale);
    ASSERT_TRUE(process.Active());
    TextDocument t("[global]\nvisible=true\n[text]\nvisible=true\nbigline=Erika\nline1=a\n");
    std::string out;
    t.doc.BuildTextAppearance(out, 300, 100, 0, 0);
    // v = min(300 / 14, 100 / 4) capped at 20; F2 = 20 / 2.1 = 9.524.
    EXPECT_NE(out.find("1.000 -99.000 298.000 98.000 re\nW* n\rq\r"), std::string::npos) << out;
    EXPECT_NE(out.find("0 Tc 0 Tw 0 Ts 100 Tz 0 Tr 20.000 0 0 20.000 10.000 -30.000 "
                       "Tm\n(Erika)Tj\r/TT0 1 Tf\r"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("9.524 0 0 9.524 10.000 -44.286 Tm\r(a)Tj\rET\rQ\rQ\r\n"), std::string::npos)
        << out;
  }
}

// A text turned a quarter left: the matrix's second entry is the size negated.
TEST(PdfSignatureText, ATurnedTextHasItsMatrixTurned) {
  TextDocument t(
      "[global]\nvisible=true\n[text]\nvisible=true\ntextrotate=90\nbigline=Erika\nline1=a\n");
  std::string out;
  t.doc.BuildTextAppearance(out, 60, 300, 0, 300);
  EXPECT_NE(out.find(" Tr 0 20.000 -20.000 0 30.000 34.000 Tm\n(Erika)Tj"), std::string::npos)
      << out;
}

TEST(PdfSignatureText, AnEmptyTemplateStillGivesAStream) {
  CPDFDoc doc;
  doc.SetProperty("SIG_TEMPLATE_FILE", qem::testing::TempPath("none.cfg").c_str());
  std::string out;
  doc.BuildTextAppearance(out, 100, 40, 0, 40);
  EXPECT_EQ(out.substr(out.size() - 11), "Tm\rET\rQ\rQ\r\n") << out;
  EXPECT_EQ(out.find("Tj"), std::string::npos);
}

}  // namespace
