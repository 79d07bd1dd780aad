// Last-error codes and log lines of the trailer and cross-reference readers: each damaged part
// of a file gives its code (and the trailer reader its line with the offset); sound files of
// every kind load with the code 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "pdf/document/document.h"
#include "pdf/document/reader_errors.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/tests/pdf_test_support.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::FixturePath;
using qem::pdf::test::WriteTempPdf;

std::string ReaderLine(const char* format, std::size_t offset) {
  char line[160];
  std::snprintf(line, sizeof line, format, static_cast<unsigned>(offset));
  return line;
}

std::string LastReaderLine() {
  const CqemString line = qem::pdf::ReaderLog().GetLastLine();
  return std::string(line.GetText(), line.GetLength());
}

std::string ReplacedOnce(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

const std::vector<std::string> kReaderCaseObjects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};

// A file that has only a cross-reference stream: object 1 is the catalog, object 2 the stream
// with its dictionary entries and rows; startxref names object 2 (or the given text).
std::string StreamOnlyPdf(const std::string& entries, const std::string& rows, const std::string& startxref = "") {
  std::string out = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const std::size_t at = out.size();
  out += "2 0 obj\n<< /Type /XRef /Size 3 /Root 1 0 R " + entries + " /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  out += "startxref\n" + (startxref.empty() ? std::to_string(at) : startxref) + "\n%%EOF\n";
  return out;
}

struct ReaderErrorCase {
  const char* name;
  std::string bytes;
  std::uint32_t code;
  std::string logFormat;  // empty: no line expected from this case
  std::string logAnchor;  // the text whose offset the line names
  std::size_t logShift;   // added to the anchor's offset
};

TEST(PdfReaderErrorCodes, EachDamagedPartGivesItsCodeAndLine) {
  using namespace qem::pdf;
  const std::string sound = ClassicPdf(kReaderCaseObjects);
  const std::string catalogAt9 = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog >>\nendobj\nstartxref\n9\n%%EOF\n";
  const std::vector<ReaderErrorCase> cases = {
      {"trailer dictionary cut", ReplacedOnce(sound, "trailer\n<<", "trailer\n(x"), kErrorTrailer,
       kTrailerDictionaryReadFault, "trailer\n", 0},
      {"no startxref after the trailer", ReplacedOnce(sound, "startxref", "startxrex"), kErrorNoStartxref,
       kStartxrefReadFault, "startxrex", 0},
      {"no number after startxref", ReplacedOnce(sound, "startxref\n", "startxref\nx"), kErrorNoStartxref,
       kStartxrefReadFault, "startxref", 0},
      {"no %%EOF behind the number", ReplacedOnce(sound, "%%EOF", "%%EOX"), kErrorNoEndOfFile, kEofReadFault, "%%EOX", 0},
      {"table entry without n or f", ReplacedOnce(sound, "00000 n", "00000 x"), kErrorXref, "", "", 0},
      {"table subsection without a count", ReplacedOnce(sound, "xref\n0 4", "xref\n0 ?"), kErrorXref, "", "", 0},
      // The reader's line is written; the load's own "no trailer" comes after the reader's code.
      {"startxref names an object that is no stream", catalogAt9, kErrorTrailer, kXrefStreamReadFault, "1 0 obj", 0},
      {"no digits after the last startxref", ReplacedOnce(catalogAt9, "startxref\n9", "startxref\nz"), kErrorTrailer,
       kStartxrefReadFault, "startxref", 0},
      {"cross-reference stream, /W of two numbers", StreamOnlyPdf("/W [1 2]", std::string("\x01\x00\x09", 3)), kErrorXref,
       "", "", 0},
      {"cross-reference stream, row of kind 3", StreamOnlyPdf("/W [1 1 1]", std::string("\x03\x00\x00", 3)), kErrorXref,
       "", "", 0},
  };
  for (const ReaderErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    qem::pdf::ReaderLog().Write("(before)");
    CPDFDoc doc;
    doc.Load(WriteTempPdf("reader-code.pdf", c.bytes).c_str());
    EXPECT_EQ(doc.GetLastErrorCode(), c.code);
    if (c.logFormat.empty()) continue;
    const std::size_t anchor = c.bytes.find(c.logAnchor);
    ASSERT_NE(anchor, std::string::npos);
    EXPECT_EQ(LastReaderLine(), ReaderLine(c.logFormat.c_str(), anchor + c.logShift));
  }
}

TEST(PdfReaderErrorCodes, TheEofLineShowsTwoPercentSigns) {
  EXPECT_EQ(ReaderLine(qem::pdf::kEofReadFault, 0x1234), "Fehler beim Lesen von %%EOF an Adresse 0x00001234 !");
}

TEST(PdfReaderErrorCodes, SoundFilesOfEveryKindLoadWithCodeZero) {
  for (const char* name : {"classic.pdf", "bom-1.6.pdf", "forms.pdf", "forms-objstm.pdf", "hybrid.pdf", "linearized.pdf",
                           "lower-1.3.pdf", "mixed.pdf", "objstm.pdf", "revisions.pdf", "revisions-105.pdf",
                           "xref-stream.pdf"}) {
    SCOPED_TRACE(name);
    CPDFDoc doc;
    EXPECT_TRUE(doc.Load(FixturePath(name).c_str()));
    EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorNone);
  }
  CPDFDoc stream;
  EXPECT_TRUE(stream.Load(WriteTempPdf("reader-stream.pdf", StreamOnlyPdf("/W [1 2 1]", std::string("\x00\x00\x00\xff\x01\x00\x09\x00", 8))).c_str()));
  EXPECT_EQ(stream.GetLastErrorCode(), qem::pdf::kErrorNone);
}

}  // namespace
