// SplitSignedPdf on small hand-made signed PDFs: the signed bytes, a signature cut where its DER
// element ends (also when its last byte is 00), the rest, the date and name texts, a file
// without a byte range, a broken value and a placeholder of zeros; the caller's check of the
// values signed before the split one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "connector/pdf/pdf_fault.h"
#include "connector/pdf/pdf_splitter.h"
#include "testing/files.h"
#include "testing/signed_pdfs.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::ReadWholeFile;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

struct SplitPdf {
  std::string bytes, signedPart;
};

// A PDF whose signature dictionary covers all but its /Contents string (the hex text given,
// padded with zeros to `width` digits).
SplitPdf MakeSignedPdf(const std::string& hex, std::size_t width, const std::string& date, const std::string& name) {
  const std::string head = "%PDF-1.4\n1 0 obj\n<< /Type /Sig /M " + date + " /Name " + name + " /ByteRange [";
  const std::string contents = "<" + hex + std::string(width - hex.size(), '0') + ">";
  const std::string tail = " >>\nendobj\ntrailer\n<< >>\n%%EOF\n";
  // Fixed-width numbers, so that writing them does not move the offsets they name.
  const std::size_t rangeText = std::string("0000000000 0000000000 0000000000 0000000000] ").size();
  const std::size_t b = head.size() + rangeText + std::string("/Contents ").size();
  const std::size_t c = b + contents.size();
  char range[64];
  std::snprintf(range, sizeof range, "%010u %010zu %010zu %010zu] ", 0u, b, c,
                tail.size());
  std::string bytes = head + range + "/Contents " + contents + tail;
  EXPECT_EQ(bytes.substr(b, 1), "<");
  return {bytes, bytes.substr(0, b) + tail};
}

TEST(PdfSplitter, TheSignatureEndsWithItsDerElementAndTheTextsAreFound) {
  TempFolder folder("split");
  // SEQUENCE { INTEGER 0 }: its last byte is 00, and zeros pad it.
  const SplitPdf pdf = MakeSignedPdf("3003020100", 64, "(D:20261227101500+01'00')", "(Erika Mustermann)");
  const std::string file = folder.File("a.pdf");
  WriteWholeFile(file, pdf.bytes);
  ASSERT_EQ(SplitSignedPdf(file, "", 1, 0x30F), 0);
  EXPECT_EQ(ReadWholeFile(file + ".tmp"), pdf.signedPart);
  EXPECT_EQ(ReadWholeFile(file + ".tmp.p7s"), std::string("\x30\x03\x02\x01\x00", 5));
  EXPECT_EQ(ReadWholeFile(file + ".rest"), "");
  EXPECT_EQ(ReadWholeFile(file + ".txt"), "D:20261227101500+01'00'\r\nErika Mustermann\r\n");

  // A date as a hexadecimal string is decoded; a name key without a string gives the failure text.
  const SplitPdf hexDate = MakeSignedPdf("3003020101", 16, "<443A32303236>", "/Foo");
  WriteWholeFile(file, hexDate.bytes);
  const std::string out = folder.File("out");
  fs::create_directories(out);
  ASSERT_EQ(SplitSignedPdf(file, out, 1, 0x308), 0);
  EXPECT_EQ(ReadWholeFile(out + "/a.pdf.txt"), "D:2026\r\nunbekannter Name!\r\n");
  EXPECT_FALSE(fs::exists(out + "/a.pdf.tmp"));
}

TEST(PdfSplitter, WithoutAByteRangeTheOldOutputsAreGoneAndItAnswersThree) {
  TempFolder folder("split-none");
  const std::string file = folder.File("b.pdf");
  WriteWholeFile(file + ".tmp", "old");
  WriteWholeFile(file, "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n");
  EXPECT_EQ(SplitSignedPdf(file, "", 1, 3), kCqemSplitNoByteRange);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_EQ(SplitSignedPdf(folder.File("missing.pdf"), "", 1, 3), kCqemSplitNoByteRange);
}

// Two signatures (openssl's in "Unterschrift", then pdfsig's in "Zweite"): the caller's check
// sees the earlier one only, with the file's bytes; refused, the split answers 7 and writes
// nothing.
// A value with a byte that is no hex digit, in its DER part or in its padding, is refused; a
// placeholder of zeros is no signature: nothing is written for either.
TEST(PdfSplitter, ABrokenValueIsRefusedAndAPlaceholderOfZerosIsNoSignature) {
  TempFolder folder("split-not-hex");
  const std::string file = folder.File("a.pdf");
  struct Case {
    const char* name;
    std::string hex;
    int split;
  };
  const Case cases[] = {{"in the value", "3003zz0100", kCqemSplitValueBroken},
                        {"in the padding", "3003020100" + std::string(40, '0') + "x", kCqemSplitValueBroken},
                        {"zeros only", "", kCqemSplitNoByteRange}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(file, MakeSignedPdf(c.hex, 64, "(D:20261227101500+01'00')", "(Erika)").bytes);
    EXPECT_EQ(SplitSignedPdf(file, "", 1, 0x30F), c.split);
    EXPECT_FALSE(fs::exists(file + ".tmp.p7s"));
    EXPECT_FALSE(fs::exists(file + ".tmp"));
  }
}

TEST(PdfSplitter, TheValuesSignedBeforeTheSplitOneAreTheCallersToJudge) {
  TempFolder folder("split-earlier");
  const std::string first = folder.File("first.pdf"), file = folder.File("two.pdf");
  WriteWholeFile(first, qem::testing::OpensslSignedPdf(folder.path().string()));
  ASSERT_TRUE(qem::testing::PdfsigSign(folder.path().string(), first, file, "Zweite"));
  const std::string bytes = ReadWholeFile(file);
  for (const bool holds : {false, true}) {
    SCOPED_TRACE(holds);
    std::vector<std::string> asked;
    const int split = SplitSignedPdf(file, "", 1, 3, [&](const std::string& data, const qem::pdf::CPDFSignatureEntry& s) {
      EXPECT_EQ(data, bytes);
      asked.push_back(s.fieldName);
      return holds;
    });
    EXPECT_EQ(asked, std::vector<std::string>{"Unterschrift"});
    EXPECT_EQ(split, holds ? 0 : kCqemSplitEarlierNotValid);
    EXPECT_EQ(fs::exists(file + ".tmp.p7s"), holds);
    EXPECT_FALSE(CqemPdfErrorText(static_cast<DWORD>(kCqemSplitEarlierNotValid)).empty());
  }
}

}  // namespace
