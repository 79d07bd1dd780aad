// The kit's inventory entries bound by name: document information against pdfinfo, fonts
// against pdffonts (a ghostscript-made file embeds its fonts), images with an alternate against
// pdfimages -list.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/library.h"
#include "platform/pdfkit/pdf_extract.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

// One page with Helvetica (not embedded), an RGB image, a grey image with an RGB alternate,
// and document information.
std::string InventoryPdf() {
  // Each cm scales the unit square an image is drawn in, here to 40 by 20 and 30 by 50 points, and
  // q/Q keep one matrix from affecting the next. Im1 is drawn before Im2, and the test counts on
  // that order to find the image with the alternate.
  const std::string page = "q 40 0 0 20 10 10 cm /Im1 Do Q q 30 0 0 50 100 10 cm /Im2 Do Q "
                           "BT /F1 12 Tf 72 700 Td (Inventar) Tj ET";
  // Uncompressed samples need width * height * components bytes at 8 bits each: 4 * 2 * 3 = 24
  // here, 3 * 5 = 15 for the grey image and 6 * 10 * 3 = 180 for the alternate. Changing a /Width
  // or /Height below means changing these too.
  const std::string rgb(4 * 2 * 3, '\x80');
  const std::string gray(3 * 5, '\x40');
  const std::string alternate(6 * 10 * 3, '\x20');
  // The entry at index i becomes object i + 1, and the references are written out by hand: "7 0 R"
  // is the grey image at index 6. Inserting an entry anywhere but at the end shifts the later
  // numbers. Object 8 is reached only through /Alternates of object 7, so the page itself never
  // draws it.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      "/XObject << /Im1 6 0 R /Im2 7 0 R >> >> >>",
      "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
          std::to_string(rgb.size()) + " >>\nstream\n" + rgb + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 3 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Alternates [<< /Image 8 0 R >>] /Length " +
          std::to_string(gray.size()) + " >>\nstream\n" + gray + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 6 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
          std::to_string(alternate.size()) + " >>\nstream\n" + alternate + "\nendstream",
      "<< /Title (Angebot Los 3) /Author (Erika Muster) /CreationDate (D:20240315103000Z) "
      "/ModDate (D:20240316114500Z) >>"};
  std::string pdf = "%PDF-1.6\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at the "N 0 obj" header, as the
    // cross-reference table requires.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 heads the list of free
  // objects: nine objects give "0 10".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    // A classic table entry is exactly 20 bytes: ten digits, a space, five digits, a space, "n", a
    // space and the newline. Readers may compute an entry's place from that length, so the blank
    // before the newline must stay.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 9 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

// The kit's entries bound as the viewer binds them.
struct InventoryKit {
  // Must stay the first member: members are initialised in declaration order, and each Bind below
  // reads this handle.
  HMODULE library = LoadLibraryA("PDFParser.dll");
  template <typename F>
  F Bind(const char* name) const {
    // The cast checks nothing, so F has to match the exported function's signature exactly. A name
    // that is not exported gives a null pointer.
    return reinterpret_cast<F>(GetProcAddress(library, name));
  }
  DWORD (*create)() = Bind<DWORD (*)()>("ExpaDocCreateObject");
  void (*destroy)(DWORD) = Bind<void (*)(DWORD)>("ExpaDocDestroyObject");
  BOOL (*open)(DWORD, const char*, const char*) = Bind<BOOL (*)(DWORD, const char*, const char*)>("ExpaDocOpenA");
  BOOL (*close)(DWORD) = Bind<BOOL (*)(DWORD)>("ExpaDocClose");
  const char* (*title)(DWORD) = Bind<const char* (*)(DWORD)>("ExpaDocGetTitleA");
  const char* (*author)(DWORD) = Bind<const char* (*)(DWORD)>("ExpaDocGetAuthorA");
  const char* (*subject)(DWORD) = Bind<const char* (*)(DWORD)>("ExpaDocGetSubjectA");
  BOOL (*created)(DWORD, ExpaDate*) = Bind<BOOL (*)(DWORD, ExpaDate*)>("ExpaDocGetCreationDate");
  BOOL (*modified)(DWORD, ExpaDate*) = Bind<BOOL (*)(DWORD, ExpaDate*)>("ExpaDocGetModDate");
  DWORD (*firstFont)(DWORD) = Bind<DWORD (*)(DWORD)>("ExpaDocGetFirstFontResource");
  // Takes the document, not the previous font: the position of the walk is kept behind the
  // document token, and 0 ends it.
  DWORD (*nextFont)(DWORD) = Bind<DWORD (*)(DWORD)>("ExpaDocGetNextFontResource");
  const char* (*fontName)(DWORD) = Bind<const char* (*)(DWORD)>("ExpaFontGetBaseName");
  const char* (*fontType)(DWORD) = Bind<const char* (*)(DWORD)>("ExpaFontGetType");
  int (*fontFile)(DWORD) = Bind<int (*)(DWORD)>("ExpaFontGetFontFileType");
  int (*pages)(DWORD) = Bind<int (*)(DWORD)>("ExpaDocGetPageCount");
  BOOL (*setPage)(DWORD, int) = Bind<BOOL (*)(DWORD, int)>("ExpaDocSetPageNo");
  DWORD (*getPage)(DWORD) = Bind<DWORD (*)(DWORD)>("ExpaDocGetPage");
  DWORD (*content)(DWORD) = Bind<DWORD (*)(DWORD)>("ExpaPageGetContent");
  BOOL (*reset)(DWORD, int) = Bind<BOOL (*)(DWORD, int)>("ExpaContentResetContent");
  // Walks like nextFont, with the position kept behind the content token; reset puts it back to
  // the start.
  DWORD (*nextImage)(DWORD) = Bind<DWORD (*)(DWORD)>("ExpaContentGetNextImage");
  int (*width)(DWORD) = Bind<int (*)(DWORD)>("ExpaImageGetWidth");
  int (*height)(DWORD) = Bind<int (*)(DWORD)>("ExpaImageGetHeight");
  int (*bits)(DWORD) = Bind<int (*)(DWORD)>("ExpaImageGetBitsPerComponent");
  const char* (*colorSpace)(DWORD) = Bind<const char* (*)(DWORD)>("ExpaImageGetColorSpace");
  int (*alternateCount)(DWORD) = Bind<int (*)(DWORD)>("ExpaImageGetAlternateCount");
  DWORD (*alternate)(DWORD, int) = Bind<DWORD (*)(DWORD, int)>("ExpaImageGetAlternate");
  // The bound pointers are unusable once the library is unloaded, so a test destroys its document
  // before the kit goes out of scope.
  ~InventoryKit() { FreeLibrary(library); }
};

// The whitespace-separated columns of each table row of a poppler tool, after its "---" line.
std::vector<std::vector<std::string>> ToolRows(const std::vector<std::string>& command) {
  const auto run = qem::testing::RunCommand(command);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.output);
  std::string line;
  bool body = false;
  while (std::getline(lines, line)) {
    // rfind with position 0 matches only at the start of the line, so dashes further along do not
    // count as the rule under the header.
    if (line.rfind("---", 0) == 0) {
      body = true;
      continue;
    }
    // Title and header lines before the rule are dropped. Output without such a rule gives no
    // rows, which the callers notice when they compare counts.
    if (!body) continue;
    std::istringstream words(line);
    std::vector<std::string> row;
    // A column that contains a blank becomes several words: the font type "Type 1C" takes two
    // places and shifts everything to its right.
    for (std::string word; words >> word;) row.push_back(word);
    rows.push_back(row);
  }
  return rows;
}

TEST(PdfExtractInventory, InformationFontsAndImagesAsPopplerToolsSeeThem) {
  InventoryKit kit;
  // Stops the test before a null pointer could be called.
  ASSERT_TRUE(kit.library && kit.title && kit.created && kit.firstFont && kit.fontFile && kit.nextImage &&
              kit.alternate && kit.colorSpace && kit.reset);
  const std::string path = qem::testing::TempPath("inventory.pdf");
  qem::testing::WriteWholeFile(path, InventoryPdf());
  const DWORD document = kit.create();
  ASSERT_TRUE(kit.open(document, path.c_str(), ""));

  const std::string info = qem::testing::RunCommand({"pdfinfo", path}).output;
  // The blanks belong to the searched text: pdfinfo pads its labels so that the values start at
  // the 18th character, after "Title:" and 11 blanks or "Author:" and 10.
  EXPECT_NE(info.find(std::string("Title:           ") + kit.title(document)), std::string::npos) << info;
  EXPECT_NE(info.find(std::string("Author:          ") + kit.author(document)), std::string::npos) << info;
  // The fixture has no /Subject; a missing entry reads as an empty string, not as null.
  EXPECT_STREQ(kit.subject(document), "");
  ExpaDate date{};
  ASSERT_TRUE(kit.created(document, &date));
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 15);
  EXPECT_EQ(date.hour, 10);
  EXPECT_EQ(date.minute, 30);
  // The same struct is filled again. Day 16 instead of 15 shows that the modification date was
  // read and not the creation date a second time.
  ASSERT_TRUE(kit.modified(document, &date));
  EXPECT_EQ(date.day, 16);

  std::vector<std::vector<std::string>> images;
  for (int page = 1; page <= kit.pages(document); ++page) {
    ASSERT_TRUE(kit.setPage(document, page));
    const DWORD content = kit.content(kit.getPage(document));
    ASSERT_TRUE(kit.reset(content, 1));
    for (DWORD image = kit.nextImage(content); image; image = kit.nextImage(content)) {
      // Kept in the order width, height, colour space, bits, which the comparison with the
      // pdfimages columns below relies on.
      images.push_back({std::to_string(kit.width(image)), std::to_string(kit.height(image)), kit.colorSpace(image),
                        std::to_string(kit.bits(image))});
    }
    // The loop above has run the walk to its end, so it is started again; the first call skips Im1
    // and the second returns Im2, the grey image with the alternate.
    ASSERT_TRUE(kit.reset(content, 1));
    kit.nextImage(content);
    const DWORD withAlternate = kit.nextImage(content);
    ASSERT_EQ(kit.alternateCount(withAlternate), 1);
    EXPECT_EQ(kit.width(kit.alternate(withAlternate, 0)), 6);
    EXPECT_EQ(kit.height(kit.alternate(withAlternate, 0)), 10);
    // Alternates are indexed from 0, so with a count of 1 the index 1 is already outside and gives
    // 0.
    EXPECT_EQ(kit.alternate(withAlternate, 1), 0u);
  }
  // pdfimages -list: page num type width height color comp bpc ...
  const auto listed = ToolRows({"pdfimages", "-list", path});
  // The alternate must not be listed as an image of its own on one side only, or the counts would
  // differ.
  ASSERT_EQ(images.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    ASSERT_GE(listed[i].size(), 8u);
    // Columns count from 0: 3 is width, 4 height, 5 color and 7 bpc; 6, the number of components,
    // is skipped. The kit has to spell the colour space as pdfimages prints it.
    EXPECT_EQ(images[i][0], listed[i][3]);
    EXPECT_EQ(images[i][1], listed[i][4]);
    EXPECT_EQ(images[i][2], listed[i][5]);
    EXPECT_EQ(images[i][3], listed[i][7]);
  }

  const DWORD font = kit.firstFont(document);
  ASSERT_NE(font, 0u);
  EXPECT_STREQ(kit.fontName(font), "Helvetica");
  EXPECT_STREQ(kit.fontType(font), "Type 1");
  // The fixture's font dictionary names Helvetica without a descriptor or font file, hence not
  // embedded.
  EXPECT_EQ(kit.fontFile(font), kExpaFontNotEmbedded);
  EXPECT_EQ(kit.nextFont(document), 0u);

  EXPECT_TRUE(kit.close(document));
  // Closing ends the document but not its token: the title falls back to an empty string, whereas
  // the ended font token below gives null.
  EXPECT_STREQ(kit.title(document), "");
  EXPECT_FALSE(kit.created(document, &date));
  EXPECT_EQ(kit.firstFont(document), 0u);
  EXPECT_EQ(kit.fontName(font), nullptr) << "font tokens end with the document";
  kit.destroy(document);
}

TEST(PdfExtractInventory, EmbeddedFontsAsPdffontsListsThem) {
  const std::string path = qem::testing::TempPath("fonts.pdf");
  // The prepress setting makes ghostscript embed even the standard fonts, Times and Courier, which
  // the checks on embedding below need.
  const auto made = qem::testing::RunCommand(
      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/prepress", "-o", path, "-c",
       "/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Angebot) show "
       "/Courier findfont 10 scalefont setfont 72 600 moveto (Los 3) show showpage"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  InventoryKit kit;
  const DWORD document = kit.create();
  ASSERT_TRUE(kit.open(document, path.c_str(), ""));
  // pdffonts: name type... emb sub uni object ID; the type may have two words.
  const auto listed = ToolRows({"pdffonts", path});
  std::vector<DWORD> fonts;
  // All tokens are collected before any is read, so a font token has to stay valid while the walk
  // moves on.
  for (DWORD font = kit.firstFont(document); font; font = kit.nextFont(document)) fonts.push_back(font);
  // Fonts and rows are paired by index, so the kit must also walk the fonts in the order pdffonts
  // prints them.
  ASSERT_EQ(fonts.size(), listed.size());
  ASSERT_EQ(fonts.size(), 2u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const auto& row = listed[i];
    ASSERT_GE(row.size(), 7u);
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(kit.fontName(fonts[i]), row[0]);
    // Counted from the end, because the type may take one word or two. The last five words are
    // emb, sub, uni and the two numbers of the object ID: in "Name Type 1C WinAnsi yes yes no 9 0"
    // there are nine words, and index 9 - 5 = 4 is emb.
    const bool embedded = row[row.size() - 5] == "yes";
    EXPECT_TRUE(embedded) << "prepress embeds every font";
    // ghostscript writes compact font programs (pdffonts: "Type 1C").
    EXPECT_EQ(row[1], "Type");
    EXPECT_EQ(row[2], "1C");
    EXPECT_EQ(kit.fontFile(fonts[i]), kExpaFontFile3);
    EXPECT_NE(std::string(kit.fontType(fonts[i])).find(row[1]), std::string::npos);
  }
  kit.destroy(document);
}

}  // namespace
