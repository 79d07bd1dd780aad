// The viewer's properties inventory on files made here and by ghostscript, read through the kit's
// extract library as the viewer loads it: images and alternates against pdfimages -list, fonts
// against pdffonts, the information against pdfinfo; comments, messages and status texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/tests/pdf_test_support.h"
#include "pdf/view/view_document.h"
#include "pdf/kit/view_extract.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::WriteTempPdf;

// Texts with the placeholders the captions fill; others are "T<id>".
std::string InventoryText(UINT id) {
  // The ids left to the default come out as their number, so an expected "T1211:" names the label
  // whatever a real text table says. The captions need real patterns because their %1, %2 and %3
  // have to be filled.
  switch (id) {
    case CPDFViewDoc::kTextImageCaption: return "Bild %1 auf Seite %2";
    case CPDFViewDoc::kTextAlternates: return "%1 Alternativen";
    case CPDFViewDoc::kTextOneAlternate: return "1 Alternative";
    case CPDFViewDoc::kTextAlternateCaption: return "Alternative %1 zu Bild %2 auf Seite %3";
    case CPDFViewDoc::kTextCommentCaption: return "Kommentar bei %1";
    case CPDFViewDoc::kTextMessagesOfPage: return "Seite %1:";
    default: return "T" + std::to_string(id);
  }
}

// A classic PDF whose header is followed by the comment lines.
std::string InventoryFile(const std::vector<std::string>& objects, const std::vector<std::string>& comments,
                          const std::string& trailerExtra = "") {
  // The header line is 9 bytes long with its line break, so the first comment starts at offset 9.
  // CommentsOfTheFile expects that number in its caption.
  std::string out = "%PDF-1.6\n";
  for (const std::string& comment : comments) out += comment + "\n";
  std::vector<std::size_t> offsets;
  // An object's number is its position in the list plus one. The references inside the objects
  // rely on that order, and the catalog must come first because the trailer names 1 0 R as the
  // root.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so that the offset points at the first digit of "N 0
    // obj", where a cross-reference entry has to lead.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The count is one higher than the number of objects because entry 0, the head of the free list,
  // belongs to the table too.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    // A cross-reference entry is exactly 20 bytes: ten offset digits, a blank, five generation
    // digits, a blank, the letter, and a blank with the line feed. Readers may compute an entry's
    // place from that width, so the blank before the line feed must stay.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  // The extra entries stand directly before the closing ">>". The cross-reference offset is the
  // size noted before the table was appended.
  return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
         ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

std::string ImageObject(int width, int height, const std::string& space, const std::string& extra = "") {
  // Three samples per pixel for /DeviceRGB and one for whatever else is passed, so 4 x 2 in RGB
  // gives 24 bytes and 3 x 5 in grey gives 15. Every sample is 0x55, which lets the tests write
  // down the expected image files in full.
  const std::string data(static_cast<std::size_t>(width * height * (space == "/DeviceRGB" ? 3 : 1)), '\x55');
  // The extra entries run straight into /Length, so callers end them with a blank.
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
         " /ColorSpace " + space + " /BitsPerComponent 8 " + extra + "/Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

// Page 1: an RGB image and a grey one with two alternates; page 2: none; page 3: one grey image.
// Helvetica not embedded; information with title and author.
std::string ImagesPdf(const std::vector<std::string>& comments = {}) {
  // /Im1 is drawn before /Im2, the same order in which the tests number the images of page 1.
  const std::string draw1 = "q 10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 20 0 cm /Im2 Do Q BT /F1 9 Tf 9 90 Td (A) Tj ET";
  const std::string draw3 = "q 10 0 0 10 0 0 cm /Im1 Do Q";
  // Numbers by position: 3 to 5 the pages, 6 and 7 the contents of pages 1 and 3, 8 the font, 9
  // and 10 the images of page 1, 11 and 12 the alternates of object 10, 13 the image of page 3, 14
  // the information, 15 and 16 the annotations. Inserting an object in the middle shifts all later
  // references, /Info 14 0 R included.
  return InventoryFile(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Resources << /Font << /F1 8 0 R >> "
       "/XObject << /Im1 9 0 R /Im2 10 0 R >> >> >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R /Resources << /XObject << /Im1 13 0 R "
       ">> >> /Annots [15 0 R 16 0 R] >>",
       "<< /Length " + std::to_string(draw1.size()) + " >>\nstream\n" + draw1 + "\nendstream",
       "<< /Length " + std::to_string(draw3.size()) + " >>\nstream\n" + draw3 + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ImageObject(4, 2, "/DeviceRGB"),
       ImageObject(3, 5, "/DeviceGray", "/Alternates [<< /Image 11 0 R >> << /Image 12 0 R >>] "),
       ImageObject(6, 10, "/DeviceRGB"), ImageObject(12, 20, "/DeviceGray"), ImageObject(7, 7, "/DeviceGray"),
       "<< /Title (Angebot Los 3) /Author (Erika Muster) /CreationDate (D:20240315103000Z) "
       "/ModDate (D:20240316114500+01'00') >>",
       "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (Notiz 1) /Contents (Bitte pr\374fen) >>",
       "<< /Type /Annot /Subtype /Link /Rect [40 10 80 30] >>"},
      comments, "/Info 14 0 R");
}

// A reader with the inventory texts whose extraction document is open on the same file.
struct InventoryHarness {
  CPDFViewDoc doc;
  // The reader and the extract library open the file separately: Load fills the reader, while Open
  // works on the one instance shared by the whole process. With openKit false the reader has its
  // document but the library has none.
  explicit InventoryHarness(const std::string& path, bool openKit = true) {
    CPDFViewDoc::Host host;
    host.loadText = InventoryText;
    doc.SetHost(std::move(host));
    EXPECT_EQ(doc.Load(path), CPDFViewDoc::kLoaded);
    if (openKit) {
      EXPECT_TRUE(CPDFViewExtract::Instance().Open(path, ""));
    } else {
      CPDFViewExtract::Instance().Close();
    }
  }
  // The shared instance outlives the harness. Without this, the next test could read the file of
  // the previous one.
  ~InventoryHarness() { CPDFViewExtract::Instance().Close(); }
};

// The table rows of a poppler tool after its "---" line, split at white space.
std::vector<std::vector<std::string>> PopplerRows(const std::vector<std::string>& command) {
  std::istringstream lines(qem::testing::RunCommand(command).output);
  std::vector<std::vector<std::string>> rows;
  bool body = false;
  for (std::string line; std::getline(lines, line);) {
    // Everything up to the dashes is the table's heading. Output without such a line gives an
    // empty table.
    if (line.rfind("---", 0) == 0) {
      body = true;
    } else if (body) {
      std::istringstream words(line);
      rows.emplace_back();
      // A cell that contains a blank, such as the type "Type 1C", becomes two words and moves the
      // columns after it. Columns behind such a cell must be counted from the end of the row.
      for (std::string word; words >> word;) rows.back().push_back(word);
    }
  }
  return rows;
}

class PdfViewInventory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Dates show in local time; the expectations are written for universal time.
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the changed variable. The zone then holds for the rest of the
    // process, not just for this suite.
    tzset();
  }
};

TEST_F(PdfViewInventory, ImagesAndAlternatesAsPdfimagesListsThem) {
  const std::string path = WriteTempPdf("images.pdf", ImagesPdf());
  InventoryHarness h(path);
  const auto listed = PopplerRows({"pdfimages", "-list", path});
  // An assertion rather than an expectation, because the loop indexes the listed rows and must not
  // run past them. The two alternates do not count as images on either side.
  ASSERT_EQ(h.doc.GetImageCount(), static_cast<int>(listed.size()));
  ASSERT_EQ(h.doc.GetImageCount(), 3);
  for (int n = 1; n <= 3; ++n) {
    const auto& row = listed[static_cast<std::size_t>(n - 1)];
    SCOPED_TRACE(n);
    // Columns of pdfimages -list: 0 is the page, 3 the width, 4 the height. Images are numbered
    // from 1 through the whole document, the rows from 0.
    EXPECT_EQ(std::to_string(h.doc.GetImagePage(n)), row[0]);
    int width = 0, height = 0;
    h.doc.GetImageSize(n, width, height);
    EXPECT_EQ(std::to_string(width), row[3]);
    EXPECT_EQ(std::to_string(height), row[4]);
  }
  // The number through the document is turned into one within the page: image 2 is the second on
  // page 1, image 3 the first on page 3.
  EXPECT_EQ(h.doc.GetImageIndexOnPage(2), 2);
  EXPECT_EQ(h.doc.GetImageIndexOnPage(3), 1);
  EXPECT_EQ(h.doc.GetImageCaption(1), "Bild 1 auf Seite 1   (4 x 2)");
  EXPECT_EQ(h.doc.GetImageCaption(2), "Bild 2 auf Seite 1  2 Alternativen   (3 x 5)");
  EXPECT_EQ(h.doc.GetImageCaption(3), "Bild 1 auf Seite 3   (7 x 7)");
  EXPECT_EQ(h.doc.GetImageAlternateCount(2), 2);
  int width = 0, height = 0;
  // Alternates count from 1 in the order of the /Alternates array, so the second one of image 2 is
  // object 12 with 12 x 20.
  h.doc.GetAlternateSize(2, 2, width, height);
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 20);
  EXPECT_EQ(h.doc.GetAlternateCaption(2, 1), "Alternative 1 zu Bild 2 auf Seite 1   (6 x 10)");
  // Out of range: zeros and no page.
  for (int n : {0, 4, -1}) {
    // The variables still hold 12 and 20 from the alternate above on the first pass, so the zeros
    // must come from the call itself.
    h.doc.GetImageSize(n, width, height);
    EXPECT_EQ(width + height, 0);
    EXPECT_EQ(h.doc.GetImagePage(n), 0);
    EXPECT_EQ(h.doc.GetImageAlternateCount(n), 0);
  }
  // Image 2 has two alternates, so a third is out of range; image 1 below has none at all.
  h.doc.GetAlternateSize(2, 3, width, height);
  EXPECT_EQ(width + height, 0);
  h.doc.GetAlternateSize(1, 1, width, height);
  EXPECT_EQ(width + height, 0);
}

TEST_F(PdfViewInventory, ImagesStoredAsFiles) {
  InventoryHarness h(WriteTempPdf("store.pdf", ImagesPdf()));
  const std::string rgb = qem::testing::FreshTempPath("image1.ppm").string();
  ASSERT_TRUE(h.doc.SaveImage(1, rgb));
  // An RGB image is stored as a binary PPM (P6): the header, then 4 * 2 * 3 = 24 sample bytes. The
  // grey alternate below becomes a PGM (P5) with one byte per pixel, 240 in all.
  EXPECT_EQ(qem::testing::ReadWholeFile(rgb), "P6\n4 2\n255\n" + std::string(4 * 2 * 3, '\x55'));
  const std::string alternate = qem::testing::FreshTempPath("alternate.pgm").string();
  ASSERT_TRUE(h.doc.SaveAlternateImage(2, 2, alternate));
  EXPECT_EQ(qem::testing::ReadWholeFile(alternate), "P5\n12 20\n255\n" + std::string(12 * 20, '\x55'));
  // pdfimages writes the same samples.
  const std::string root = qem::testing::FreshTempPath("peer").string();
  // Limited to page 1, so the first file written, number 000, is the same image as number 1 here.
  ASSERT_EQ(qem::testing::RunCommand({"pdfimages", "-f", "1", "-l", "1", WriteTempPdf("peer.pdf", ImagesPdf()), root})
                .exitCode,
            0);
  EXPECT_EQ(qem::testing::ReadWholeFile(root + "-000.ppm"), qem::testing::ReadWholeFile(rgb));
  const std::string missing = qem::testing::FreshTempPath("none.ppm").string();
  // Three ways to fail: an image number past the end, an alternate of an image that has none, and
  // a valid image whose target folder does not exist.
  EXPECT_FALSE(h.doc.SaveImage(9, missing));
  EXPECT_FALSE(h.doc.SaveAlternateImage(1, 1, missing));
  EXPECT_FALSE(h.doc.SaveImage(1, "/nonexistent-folder/x.ppm"));
}

TEST_F(PdfViewInventory, OneAlternateAndNoImages) {
  const std::string one = InventoryFile(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R "
       ">> >> >>",
       "<< /Length 27 >>\nstream\nq 10 0 0 10 0 0 cm /Im1 Do Q\nendstream",
       ImageObject(2, 2, "/DeviceGray", "/Alternates [<< /Image 6 0 R >>] "), ImageObject(8, 8, "/DeviceRGB")},
      {});
  {
    // The block ends this harness before the next one opens its file in the shared library;
    // otherwise its destructor would close the later document's extraction.
    InventoryHarness h(WriteTempPdf("one.pdf", one));
    // A single alternate takes the fixed singular text, not the "%1 Alternativen" pattern.
    EXPECT_EQ(h.doc.GetImageCaption(1), "Bild 1 auf Seite 1  1 Alternative   (2 x 2)");
  }
  const std::string none = InventoryFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                         {});
  InventoryHarness h(WriteTempPdf("none.pdf", none));
  EXPECT_EQ(h.doc.GetImageCount(), 0);
  EXPECT_EQ(h.doc.GetImageAlternateCount(1), 0);
  EXPECT_EQ(h.doc.GetImagePage(1), 0);
  EXPECT_EQ(h.doc.GetFontCount(), 0);
  // Fonts count from 0, unlike images, so 0 is already out of range in a file without fonts.
  EXPECT_EQ(h.doc.GetFontName(0), "");
}

TEST_F(PdfViewInventory, FontsWithEmbeddingAndSubstitutes) {
  {
    const std::string path = WriteTempPdf("helvetica.pdf", ImagesPdf());
    InventoryHarness h(path);
    // A message with status 0 and the form "name|substitute" registers a substitute font.
    h.doc.AddMessage(0, "Helvetica|Arial");
    h.doc.AddMessage(0, "Helvetica|Verdana");  // the first name wins
    h.doc.AddMessage(0, "|Courier");           // nothing before the bar
    EXPECT_EQ(h.doc.GetFontSubstitute("Helvetica"), "Arial");
    EXPECT_EQ(h.doc.GetFontSubstitute(""), "");
    ASSERT_EQ(h.doc.GetFontCount(), 1);
    EXPECT_EQ(h.doc.GetFontName(0), "Helvetica");
    // Each line is a label, three blanks and the value, ended by CRLF. A font that is not embedded
    // gets a blank line and the substitute line after its four properties.
    EXPECT_EQ(h.doc.GetFontDescription(0),
              "T1211:   Helvetica\r\nT1210:   Type 1\r\nT1212:   T1013\r\nT1213:   T1215\r\n\r\nT1217:   Arial\r\n");
    // Four properties, the blank line, the substitute line and the empty rest after the last CRLF
    // make 7. Labels and values are split the same way, so both lists have 7 entries and matching
    // positions.
    EXPECT_EQ(h.doc.GetFontDescriptionLineCount(0), 7);
    std::vector<std::string> labels, values;
    h.doc.GetFontDescriptionLabels(0, labels);
    h.doc.GetFontDescriptionValues(0, values);
    EXPECT_EQ(labels, (std::vector<std::string>{"T1211:", "T1210:", "T1212:", "T1213:", "", "T1217:", ""}));
    EXPECT_EQ(values, (std::vector<std::string>{"Helvetica", "Type 1", "T1013", "T1215", "", "Arial", ""}));
    EXPECT_EQ(h.doc.GetFontDescriptionLineCount(1), 0);
  }
  {
    // Without a registered substitute the line stays, with an empty value.
    InventoryHarness h(WriteTempPdf("helvetica2.pdf", ImagesPdf()));
    EXPECT_NE(h.doc.GetFontDescription(0).find("\r\n\r\nT1217:   \r\n"), std::string::npos);
  }
  // Embedded subsets of a ghostscript-made file, as pdffonts lists them.
  const std::string made = qem::testing::FreshTempPath("gsfonts.pdf").string();
  const auto run = qem::testing::RunCommand(
      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/prepress", "-o", made, "-c",
       "/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Angebot) show "
       "/Courier findfont 10 scalefont setfont 72 600 moveto (Los) show showpage"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  InventoryHarness h(made);
  const auto listed = PopplerRows({"pdffonts", made});
  ASSERT_EQ(h.doc.GetFontCount(), static_cast<int>(listed.size()));
  for (int i = 0; i < h.doc.GetFontCount(); ++i) {
    const auto& row = listed[static_cast<std::size_t>(i)];
    EXPECT_EQ(h.doc.GetFontName(i), row[0]);
    std::vector<std::string> values;
    h.doc.GetFontDescriptionValues(i, values);
    // Counted from the end because the type may be two words: object number and generation take
    // the last two places, before them come uni, sub and emb.
    ASSERT_EQ(row[row.size() - 5], "yes");
    // Four properties and the empty rest after the last CRLF. Helvetica above had 7 with the blank
    // line and the substitute.
    ASSERT_EQ(values.size(), 5u) << "an embedded font has no substitute line";
    EXPECT_EQ(values[3], "T1214") << "a compact font program (/FontFile3)";
    EXPECT_EQ(values[1], "Type 1C");
  }
}

TEST_F(PdfViewInventory, DocumentInformationAsPdfinfoShowsIt) {
  const std::string path = WriteTempPdf("info.pdf", ImagesPdf());
  InventoryHarness h(path);
  const std::string info = qem::testing::RunCommand({"pdfinfo", path}).output;
  ASSERT_NE(info.find("Angebot Los 3"), std::string::npos);
  ASSERT_NE(info.find("Erika Muster"), std::string::npos);
  // The file gives 11:45 at +01'00' as the modification date, which is 10:45 in universal time.
  // Entries missing from the information show T2047.
  EXPECT_EQ(h.doc.GetDocumentInfoText(),
            "T1201:   1.6\r\nT1202:   Angebot Los 3\r\nT1203:   Erika Muster\r\nT1204:   T2047\r\n"
            "T1205:   T2047\r\nT1207:   15.03.2024  10:30:00\r\nT1206:   16.03.2024  10:45:00\r\n");
  // Without dates (as pdfinfo shows none), both say so instead of showing an invented one.
  const std::string undated = WriteTempPdf(
      "undated.pdf",
      InventoryFile(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Title (Los 4) >>"},
          {}, "/Info 4 0 R"));
  const std::string undatedInfo = qem::testing::RunCommand({"pdfinfo", undated}).output;
  ASSERT_EQ(undatedInfo.find("CreationDate"), std::string::npos) << undatedInfo;
  // From here on the shared library holds the undated file, so h must not be asked for extracted
  // data any more.
  InventoryHarness u(undated);
  // A missing date has its own text, T1397, different from the T2047 of other missing entries.
  EXPECT_EQ(
      u.doc.GetDocumentInfoText(),
      "T1201:   1.6\r\nT1202:   Los 4\r\nT1203:   T2047\r\nT1204:   T2047\r\nT1205:   T2047\r\n"
      "T1207:   T1397\r\nT1206:   T1397\r\n");
}

TEST_F(PdfViewInventory, ClosedExtractionGivesEmptyResults) {
  InventoryHarness h(WriteTempPdf("closed.pdf", ImagesPdf()), false);
  EXPECT_EQ(h.doc.GetImageCount(), 0);
  EXPECT_EQ(h.doc.GetFontCount(), 0);
  EXPECT_EQ(h.doc.GetDocumentInfoText(), "");
  // Started at 1 so that a call leaving them untouched would be noticed.
  int width = 1, height = 1;
  h.doc.GetImageSize(1, width, height);
  EXPECT_EQ(width + height, 0);
}

TEST_F(PdfViewInventory, CommentsOfTheFile) {
  struct CommentCase {
    const char* name;
    std::vector<std::string> comments;
    // What HasUnusualComments must answer: one comment line after the header is normal, and so is
    // a further one that looks like a PDF header; a different second comment is not.
    bool unusual;
  };
  const CommentCase kCommentCases[] = {
      {"marker only", {"%\xE2\xE3\xCF\xD3"}, false},
      {"marker and another", {"%\xE2\xE3\xCF\xD3", "%erstellt von Hand"}, true},
      {"two markers", {"%\xE2\xE3\xCF\xD3", "%abcd"}, true},
      {"a second header", {"%\xE2\xE3\xCF\xD3", "%PDF-1.7"}, false},
  };
  for (const CommentCase& c : kCommentCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ImagesPdf(c.comments);
    InventoryHarness h(WriteTempPdf("comments.pdf", bytes));
    EXPECT_EQ(h.doc.HasUnusualComments(), c.unusual);
    // The header, the comments and the final "%%EOF", by offset.
    ASSERT_EQ(h.doc.GetCommentCount(), static_cast<int>(c.comments.size()) + 2);
    EXPECT_EQ(h.doc.GetComment(0), "%PDF-1.6");
    // Index 0 is the header, so the file's own comments start at 1.
    EXPECT_EQ(h.doc.GetComment(1), c.comments[0]);
    EXPECT_EQ(h.doc.GetComment(h.doc.GetCommentCount() - 1), "%%EOF");
    EXPECT_EQ(h.doc.GetCommentCaption(1), "Kommentar bei 0x00000009");
    EXPECT_EQ(h.doc.GetComment(99), "");
  }
}

TEST_F(PdfViewInventory, MessagesByPageAndStatusTexts) {
  InventoryHarness h(WriteTempPdf("messages.pdf", ImagesPdf()));
  EXPECT_EQ(h.doc.GetMessagesText(), "");
  // No page has been set yet, and the message is filed under page 1.
  h.doc.AddMessage(0x80410306, "Stream ohne endstream");
  h.doc.AddMessage(0x80410306, "Stream ohne endstream");  // equal entries once
  // Holds for the messages added afterwards until another page is set, so both following ones land
  // under page 3.
  h.doc.SetMessagePage(3);
  h.doc.AddMessage(0x80410101, "Seite kaputt");
  h.doc.AddMessage(0x80410102, "noch etwas");
  h.doc.SetMessagePage(7);  // beyond the document: never shown
  h.doc.AddMessage(0x80410101, "weg");
  // Pages without messages get no heading, and a blank line separates one page's block from the
  // next.
  EXPECT_EQ(h.doc.GetMessagesText(),
            "Seite 1:\r\nStream ohne endstream\r\n\r\nSeite 3:\r\nSeite kaputt\r\nnoch etwas\r\n");
  EXPECT_EQ(h.doc.GetStatusText(0x80410306), "T2017");
  EXPECT_EQ(h.doc.GetStatusText(0x00418809), "T2046");
  EXPECT_EQ(h.doc.GetStatusText(0), "T2001");
  EXPECT_EQ(h.doc.GetStatusText(0x12345678), "T2000");
  // A new load starts the tables again.
  EXPECT_EQ(h.doc.Load(WriteTempPdf("messages2.pdf", ImagesPdf())), CPDFViewDoc::kLoaded);
  EXPECT_EQ(h.doc.GetMessagesText(), "");
}

TEST_F(PdfViewInventory, AnnotationsByPage) {
  InventoryHarness h(WriteTempPdf("annotations.pdf", ImagesPdf()));
  EXPECT_EQ(h.doc.GetAnnotationCount(3), 2) << "before the table is filled";
  // Page 0 asks for the whole document. The per-page counts are asked before and after it and must
  // agree.
  EXPECT_EQ(h.doc.GetAnnotationCount(0), 2);
  EXPECT_EQ(h.doc.GetAnnotationCount(1), 0);
  EXPECT_EQ(h.doc.GetAnnotationCount(3), 2);
  // The caption uses the annotation's /NM name, or its subtype when there is none, as for the
  // link. Past the last annotation only the bare text T2048 remains.
  EXPECT_EQ(h.doc.GetAnnotationCaption(3, 1), "T2048  (Notiz 1)");
  EXPECT_EQ(h.doc.GetAnnotationCaption(3, 2), "T2048  (Link)");
  EXPECT_EQ(h.doc.GetAnnotationCaption(3, 3), "T2048");
  // The file holds the single byte 0xFC, which comes back as the two UTF-8 bytes C3 BC. The
  // literal is split because the f of "fen" would otherwise be read as another hex digit of the
  // escape.
  EXPECT_EQ(h.doc.GetAnnotationContents(3, 1), "Bitte pr\xC3\xBC" "fen");
  EXPECT_EQ(h.doc.GetAnnotationContents(3, 2), "");
  EXPECT_EQ(h.doc.GetAnnotationContents(1, 1), "");
}

TEST_F(PdfViewInventory, TextRunsAsPdftotextBoxesThem) {
  const std::string page = "BT /F1 12 Tf 72 700 Td (Angebot) Tj ET BT /F1 10 Tf 300 650 Td (Los) Tj ET";
  const std::string bytes = InventoryFile(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
       "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {});
  const std::string path = WriteTempPdf("runs.pdf", bytes);
  InventoryHarness h(path);
  EXPECT_EQ(h.doc.GetPageText(1), "Angebot\r\nLos");
  const std::string runs = h.doc.GetPageTextRuns(1);
  {
    // The table viewer's fields are comma-separated: the user's German locale gives the same
    // points as the C locale.
    const qem::testing::ProcessLocale german("de_DE.UTF-8");
    // With a decimal comma, 12.00 would turn into 12,00 and split one field into two.
    ASSERT_TRUE(german.Active()) << "no German locale and localedef could not make one";
    EXPECT_EQ(h.doc.GetPageTextRuns(1), runs);
  }
  // The run "Angebot": size 12.00, then its 7 characters.
  EXPECT_NE(runs.find(", 12.00, 7, "), std::string::npos) << runs;
  const std::string output = qem::testing::RunCommand({"pdftotext", "-bbox", path, "-"}).output;
  std::istringstream lines(runs);
  std::size_t at = 0;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    int one = 0, characters = 0;
    double left = 0, bottom = 0, width = 0, size = 0;
    char font[64] = {}, text[64] = {};
    // The fields are page, left, bottom, width, font, size, character count and text. A carriage
    // return left at the end of the line does no harm, since the scan stops at the last quote. The
    // limit 63 leaves room for the terminating NUL.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d, %lf, %lf, %lf, \"%63[^\"]\", %lf, %d, \"%63[^\"]\"", &one, &left, &bottom,
                          &width, font, &size, &characters, text),
              8)
        << line;
    EXPECT_EQ(one, 1);
    EXPECT_STREQ(font, "Helvetica");
    // The width is not measured from glyphs but is the character count times the size: 7 * 12 = 84
    // for "Angebot", 3 * 10 = 30 for "Los".
    EXPECT_DOUBLE_EQ(width, characters * size);
    at = output.find("<word ", at);
    ASSERT_NE(at, std::string::npos);
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::sscanf(output.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &xMin, &yMin, &xMax,
                &yMax);
    const std::size_t start = output.find('>', at) + 1;
    EXPECT_EQ(std::string(text), output.substr(start, output.find('<', start) - start));
    EXPECT_NEAR(left, xMin, 1.0);
    // pdftotext measures downwards from the top edge, the runs upwards from the bottom, so the
    // page height of 842 turns one into the other.
    EXPECT_NEAR(bottom, 842.0 - yMax, 1.0);
    EXPECT_EQ(static_cast<int>(std::string(text).size()), characters);
    // Steps past the "<" just found, so that the next search reaches the following word instead of
    // the same one.
    ++at;
  }
  EXPECT_EQ(count, 2);
  EXPECT_EQ(runs.find("\r\n") != std::string::npos, true);
  EXPECT_EQ(h.doc.GetPageTextRuns(2), "");
}

}  // namespace
