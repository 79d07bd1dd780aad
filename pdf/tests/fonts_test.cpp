// The signature font and the encoding of a new form: the program inflates to /Length1, the
// widths are those of the program, /Helv is shared by /DR and the text layer, and a document's
// own /Helv is used instead of a new program.
#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/fonts/signature_font.h"
#include "pdf/document/indirect_object.h"
#include "pdf/tests/pdf_test_support.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::WriteTempPdf;

TEST(PdfFonts, TheProgramInflatesToItsLength1) {
  const SignatureFontProgram& program = GetSignatureFontProgram();
  std::string inflated(program.length + 16, '\0');
  uLongf size = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, program.compressed,
                       static_cast<uLong>(program.compressedLength)),
            Z_OK);
  EXPECT_EQ(size, program.length);
  EXPECT_EQ(inflated.substr(0, 4), std::string("\0\1\0\0", 4));  // a TrueType program
  EXPECT_GT(program.widths['A' - 32], program.widths['i' - 32]);
  EXPECT_EQ(program.widths[129 - 32], 0);  // no character in WinAnsiEncoding
  EXPECT_GT(program.widths[0xFC - 32], 0);  // the u with diaeresis is in the subset
}

TEST(PdfFonts, ANewFormSharesOneHelvWithTheTextLayer) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("fonts-new.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                  "<< /Type /Page /Parent 2 0 R >>"}))
                           .c_str()));
  ASSERT_TRUE(doc.CreateAcroForm());
  const int count = doc.GetUpdateObjectCount();
  const int helv = doc.GetAppearanceFontObject();
  EXPECT_EQ(helv, doc.GetNamedObjectNumber("new_font_helv"));
  EXPECT_EQ(doc.GetUpdateObjectCount(), count);  // no second program
  int programs = 0;
  for (int i = 0; i < doc.GetUpdateObjects().GetCount(); ++i) {
    CPDFvDictionary* d = doc.AsDictionary(doc.GetUpdateObjects().GetAt(i));
    if (d && d->GetType() == "/FontDescriptor") ++programs;
  }
  EXPECT_EQ(programs, 1);
}

TEST(PdfFonts, TheDocumentsOwnHelvIsUsed) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(WriteTempPdf("fonts-own.pdf",
                                    ClassicPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /DR << /Font << /Helv 4 0 R "
                                                ">> >> >> >>",
                                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>",
                                                "<< /Type /Font /Name /Helv /Subtype /Type1 /BaseFont /Helvetica >>",
                                                "<< /Type /Encoding >> % /PDFDocEncoding 5 0 R"}))
                           .c_str()));
  ASSERT_TRUE(doc.LoadObject(4, 0));
  EXPECT_EQ(doc.GetAppearanceFontObject(), 4);
  EXPECT_EQ(doc.GetUpdateObjectCount(), 0);
  doc.FindExistingEncoding();
  EXPECT_EQ(doc.GetNamedObjectNumber("new_encoding_obj"), 5);
}

}  // namespace
