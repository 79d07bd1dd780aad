// The kit's extract entries bound by name: the text fragments of every page and their boxes
// against pdftotext -bbox on the same file; unknown tokens and closed documents refused.
#include "platform/pdfkit/pdf_extract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/library.h"
#include "platform/os/text.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

// Two pages with Helvetica words at given places, a classic table.
std::string WordsPdf() {
  // The same word stands twice on this page, in two sizes, and once on the next, so a fragment
  // attached to the wrong place shows up in its page or box even though its text matches.
  const std::string page1 = "BT /F1 12 Tf 72 700 Td (Unterschrift) Tj ET BT /F1 12 Tf 300 650 Td (Datum) Tj ET "
                            "BT /F1 10 Tf 100 200 Td (Unterschrift) Tj ET";
  const std::string page2 = "BT /F1 14 Tf 50 500 Td (Unterschrift) Tj ET";
  // The entry at index i becomes object i + 1, and the references depend on it: 5 and 6 are the
  // two content streams, 7 the font both pages share.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Length " + std::to_string(page1.size()) + " >>\nstream\n" + page1 + "\nendstream",
      "<< /Length " + std::to_string(page2.size()) + " >>\nstream\n" + page2 + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Recorded before the header "N 0 obj" is written, since the table must point at that header.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    // Gives the fixed 20 bytes of a table entry, including the blank before the newline; the
    // buffer also has room for the terminating zero.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

// Both sides of the comparison are brought into this form; the kit's boxes are flipped to the
// top-left origin first.
struct Word {
  int page;
  std::string text;
  double xMin, yMin, xMax, yMax;  // pdftotext's box: origin top left
};

// The words of pdftotext -bbox, page by page.
std::vector<Word> PdftotextWords(const std::string& path) {
  // The final "-" sends the result to standard output, where RunCommand picks it up.
  const auto run = qem::testing::RunCommand({"pdftotext", "-bbox", path, "-"});
  std::vector<Word> words;
  int page = 0;
  std::size_t at = 0;
  while ((at = run.output.find('<', at)) != std::string::npos) {
    // Closing tags begin with "</", so only opening page tags are counted, and the words that
    // follow get the number of their page.
    if (run.output.compare(at, 5, "<page") == 0) ++page;
    if (run.output.compare(at, 6, "<word ") == 0) {
      Word w{page, "", 0, 0, 0, 0};
      // Relies on pdftotext's order of attributes; a field that is not matched keeps its 0.
      std::sscanf(run.output.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.xMin, &w.yMin,
                  &w.xMax, &w.yMax);
      // The text runs from the end of the opening tag to the next "<". Entities are not decoded,
      // which the fixture's plain letters do not need.
      const std::size_t start = run.output.find('>', at) + 1;
      w.text = run.output.substr(start, run.output.find('<', start) - start);
      words.push_back(w);
    }
    // Steps past the current "<"; without it find would return the same position forever.
    ++at;
  }
  return words;
}

TEST(PdfExtract, FragmentsAndBoxesAsPdftotextSeesThem) {
  HMODULE library = LoadLibraryA("PDFParser.dll");
  ASSERT_NE(library, nullptr);
  const auto bind = [&](const char* name) { return GetProcAddress(library, name); };
  const auto create = reinterpret_cast<DWORD (*)()>(bind("ExpaDocCreateObject"));
  const auto destroy = reinterpret_cast<void (*)(DWORD)>(bind("ExpaDocDestroyObject"));
  const auto open = reinterpret_cast<BOOL (*)(DWORD, const char*, const char*)>(bind("ExpaDocOpenA"));
  const auto pages = reinterpret_cast<int (*)(DWORD)>(bind("ExpaDocGetPageCount"));
  const auto setPage = reinterpret_cast<BOOL (*)(DWORD, int)>(bind("ExpaDocSetPageNo"));
  const auto getPage = reinterpret_cast<DWORD (*)(DWORD)>(bind("ExpaDocGetPage"));
  const auto content = reinterpret_cast<DWORD (*)(DWORD)>(bind("ExpaPageGetContent"));
  const auto next = reinterpret_cast<DWORD (*)(DWORD)>(bind("ExpaContentGetNextText"));
  const auto length = reinterpret_cast<int (*)(DWORD)>(bind("ExpaTextGetStringLength"));
  const auto units = reinterpret_cast<const char16_t* (*)(DWORD)>(bind("ExpaTextGetUnicodeString"));
  const auto position = reinterpret_cast<const float* (*)(DWORD)>(bind("ExpaTextGetPosition"));
  const auto major = reinterpret_cast<int (*)(DWORD)>(bind("ExpaDocGetMajorVersion"));
  const auto minor = reinterpret_cast<int (*)(DWORD)>(bind("ExpaDocGetMinorVersion"));
  const auto close = reinterpret_cast<BOOL (*)(DWORD)>(bind("ExpaDocClose"));
  // Checked together before the first call, so a name missing from the library fails here and not
  // as a call through null.
  ASSERT_TRUE(create && destroy && open && pages && setPage && getPage && content && next && length && units &&
              position && major && minor && close);

  const std::string path = qem::testing::TempPath("words.pdf");
  qem::testing::WriteWholeFile(path, WordsPdf());
  const DWORD document = create();
  ASSERT_NE(document, 0u);
  ASSERT_TRUE(open(document, path.c_str(), ""));
  // The version comes from the fixture's first line, "%PDF-1.4".
  EXPECT_EQ(major(document), 1);
  EXPECT_EQ(minor(document), 4);
  ASSERT_EQ(pages(document), 2);
  std::vector<Word> ours;
  for (int page = 1; page <= 2; ++page) {
    ASSERT_TRUE(setPage(document, page));
    const DWORD list = content(getPage(document));
    // The walk's position is kept behind the content token, and 0 marks its end; each page is
    // asked for its own content.
    for (DWORD text = next(list); text; text = next(list)) {
      const float* box = position(text);
      // The kit's box is left, bottom, right, top with the origin at the bottom left, while
      // pdftotext measures down from the top. With the page height of 842, a lower edge at 697
      // becomes yMax 145, and the upper edge box[3] becomes yMin.
      ours.push_back({page, platform::Utf16ToUtf8(std::u16string_view(units(text), length(text))), box[0],
                      842.0 - box[3], box[2], 842.0 - box[1]});
    }
  }
  const std::vector<Word> theirs = PdftotextWords(path);
  // The fragments are compared by index, so the kit must return whole words in pdftotext's order.
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(theirs[i].text);
    EXPECT_EQ(ours[i].page, theirs[i].page);
    EXPECT_EQ(ours[i].text, theirs[i].text);
    // Half a point of difference is allowed for the left and the lower edge.
    EXPECT_NEAR(ours[i].xMin, theirs[i].xMin, 0.5);
    EXPECT_NEAR(ours[i].yMax, theirs[i].yMax, 0.5);
  }
  EXPECT_FALSE(setPage(document, 3));
  EXPECT_TRUE(close(document));
  // The token outlives the closed document: the page count is 0 and there is no page, yet destroy
  // still has to be called.
  EXPECT_EQ(pages(document), 0);
  EXPECT_EQ(getPage(document), 0u);
  destroy(document);
  // The file is still there and opened before, so the refusal comes from the token.
  EXPECT_FALSE(open(document, path.c_str(), "")) << "a destroyed object";
  EXPECT_EQ(next(12345), 0u);
  EXPECT_EQ(units(12345), nullptr);
  // Comes last, because every function pointer above leads into this library.
  FreeLibrary(library);
}

}  // namespace
