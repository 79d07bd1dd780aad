// The PDF report as files: Preflight, qpdf --check and poppler read what the writer wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "report/pdf_report_writer.h"
#include "report/report_parts.h"
#include "report/tests/pdf_checks.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

using qem::testing::TempFolder;

// A protocol of chapters: caption, label, bookmark and text each.
struct PdfChapter {
  // The label is the name a #LINK#label#text#LINK# marker in any chapter's text refers to, and the
  // bookmark becomes an outline entry. Either may be empty: the chapter then is no link target or
  // has no entry in the outline.
  std::string caption, label, bookmark, text;
};

// The strings go into the XML as they are, with no escaping, so a caller passes text without "&"
// or "<" unless it means markup. The indent is fixed at 0; a test that needs another value edits
// the returned string. With no chapters the protocol still has its title and result.
std::string PdfProtocol(const std::vector<PdfChapter>& chapters, const std::string& result = "y",
                        const std::string& title = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><protocol><title>" + title + "</title><result>" +
                    result + "</result>";
  for (const PdfChapter& c : chapters)
    xml += "<chapter><caption>" + c.caption + "</caption><label>" + c.label + "</label><bookmark>" + c.bookmark +
           "</bookmark><indent>0</indent><text>" + c.text + "</text></chapter>";
  return xml + "</protocol></?xml>";
}

// The parts are loaded once, on the first call, and then shared by the tests of this process. The
// const reference keeps one test from changing what the next one gets.
const CqemReportParts& PdfParts() {
  static CqemReportParts parts = [] {
    CqemReportParts loaded;
    loaded.Load();
    return loaded;
  }();
  return parts;
}

// Runs the writer through its order of calls: Begin names the report, Build lays it out, Write
// puts it on disk. The writer belongs to the caller, so a test can compare Layout() with the bytes
// of the file afterwards. A failed Write is reported here but does not end the test.
std::string WriteReport(CqemPdfReportWriter& writer, const std::string& path, const std::string& xml) {
  writer.Begin(path);
  writer.Build(xml, true, PdfParts(), "Erika Müller");
  EXPECT_TRUE(writer.Write(path));
  return path;
}

// The texts are picked for what they exercise. The first chapter has umlauts, the euro sign, a
// line break and a link forward to "sig", the label of the second. The second has parentheses and
// a backslash, which a PDF string must escape. The third has no label and no bookmark, so three
// chapters give two outline entries.
const std::vector<PdfChapter> kPdfThreeChapters = {
    {"Übersicht", "top", "Übersicht", "Größe: 5 € für Jürgen Weiß, Bär\nSiehe #LINK#sig#die Signatur#LINK# unten."},
    {"Signatur 1", "sig", "Signatur", "Signatory: Max Mustermann (Test) a\\b"},
    {"Zertifikat", "", "", "Ausgestellt von Test-CA"}};

TEST(PdfReport, ThreeChaptersAreValidPdfA1bWithLinksFontsAndOutline) {
  TempFolder folder("pdf_three");
  CqemPdfReportWriter writer;
  const std::string file = WriteReport(writer, folder.File("report.pdf"), PdfProtocol(kPdfThreeChapters));

  // Preflight judges conformance to PDF/A-1b and qpdf the syntax and stream encoding. Both the
  // exit code and the message are checked, so a tool that ends with 0 without having reached its
  // verdict does not pass.
  const auto preflight = report_test::RunPreflight(file);
  EXPECT_EQ(preflight.exitCode, 0) << preflight.output;
  EXPECT_NE(preflight.output.find("is a valid PDF/A-1b file"), std::string::npos) << preflight.output;
  const auto check = report_test::Tool("qpdf", "--check", file);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;

  const auto plain = qem::testing::RunCommand({"pdftotext", "-enc", "UTF-8", file, "-"});
  // "die Signatur unten" joins the link text to the word after the closing marker: it is found if
  // the markers are gone and the line still reads on. "a\\b" is one backslash in the file, so it
  // shows that the escape is undone on reading.
  for (const char* word : {"ä", "ß", "€", "Max Mustermann", "Varentek Prüfprotokoll", "die Signatur unten", "a\\b"})
    EXPECT_NE(plain.output.find(word), std::string::npos) << word << "\n" << plain.output;
  EXPECT_EQ(plain.output.find("#LINK#"), std::string::npos);

  const auto fonts = report_test::Tool("pdffonts", "", file);
  EXPECT_EQ(fonts.exitCode, 0);
  // In the pdffonts table the two "yes" columns after the encoding are "emb" and "sub": the font
  // is embedded, and as a subset. Two matching rows are expected, so a font that is missing, or
  // present but not embedded, changes the count.
  const std::regex embedded(R"(TrueType\s+WinAnsi\s+yes\s+yes)");
  EXPECT_EQ(std::distance(std::sregex_iterator(fonts.output.begin(), fonts.output.end(), embedded),
                          std::sregex_iterator()),
            2)
      << fonts.output;

  // The link leads to the caption "Signatur 1" on page 1; the outline names the two bookmarks.
  const std::string bytes = qem::testing::ReadWholeFile(file);
  EXPECT_NE(bytes.find("/Subtype/Link"), std::string::npos);
  const auto target = writer.Layout().Targets().find("sig");
  // The iterator is dereferenced below, so the test has to stop here when the label is not among
  // the targets.
  ASSERT_NE(target, writer.Layout().Targets().end());
  // The expected action is built from the layout's own y, rounded to whole points by %.0f. Object
  // 2 is the first page, and FitH scrolls so that this y is at the top of the window. Without
  // decimals the text does not depend on the locale's decimal sign.
  char action[64];
  std::snprintf(action, sizeof action, "<</D[2 0 R/FitH %.0f]/S/GoTo>>", target->second.y);
  EXPECT_NE(bytes.find(action), std::string::npos) << "the link leads to the top of its chapter's caption";
  // The size is asserted before front(), which is undefined on an empty vector.
  ASSERT_EQ(writer.Layout().Links().size(), 1u);
  const auto& link = writer.Layout().Links().front();
  // The rectangle is left, bottom, right, top, so [2] - [0] is its width and [3] - [1] its height.
  EXPECT_GT(link.rect[2] - link.rect[0], 30) << "the rectangle covers the link text";
  EXPECT_DOUBLE_EQ(link.rect[3] - link.rect[1], 11);
  const auto outline = qem::testing::RunCommand({"qpdf", "--json", "--json-key=outlines", file});
  EXPECT_NE(outline.output.find("Signatur"), std::string::npos) << outline.output;
  EXPECT_NE(outline.output.find("Übersicht"), std::string::npos) << outline.output;
  // The named destinations are numbered from 1; the names for the first two chapters are looked up
  // here.
  const auto dests = report_test::Tool("pdfinfo", "-dests", file);
  EXPECT_NE(dests.output.find("section.1"), std::string::npos) << dests.output;
  EXPECT_NE(dests.output.find("section.2"), std::string::npos) << dests.output;
}

// A process under the German locale (every Qt program sets the user's) writes the same report as
// one under C.UTF-8, byte for byte but the random document id: the content stream's numbers
// (text matrices, word gaps, an indented caption), the link's rectangle and the outline's
// destinations keep their points, so qpdf, poppler and Preflight read the whole report.
TEST(PdfReport, TheGermanLocaleWritesTheSameReport) {
  TempFolder folder("pdf_locale");
  std::string xml = PdfProtocol(kPdfThreeChapters);
  // All three chapters carry the same indent of 0. Taking the start of the text into the pattern
  // picks out the second chapter alone, since it is the one that begins with "Signatory".
  const std::string indented = "<indent>0</indent><text>Signatory";
  ASSERT_NE(xml.find(indented), std::string::npos);
  xml.replace(xml.find(indented), indented.size(), "<indent>150</indent><text>Signatory");
  // Writes the report under one locale and returns its path with its bytes, the document id
  // blanked. The locale object lives until the lambda ends, so building and writing both happen
  // while it exists. The xml and the folder are shared by both runs; the writer is new in each.
  const auto write = [&](const char* locale) {
    qem::testing::ProcessLocale process(locale);
    EXPECT_TRUE(process.Active()) << locale;
    CqemPdfReportWriter writer;
    // One name in two folders: the title is the file's name.
    std::filesystem::create_directories(folder.path() / locale);
    const std::string file = (folder.path() / locale / "report.pdf").string();
    writer.Begin(file);
    // Both runs get the same instant, 2026-01-01 00:00 UTC. With the clock's time the dates could
    // differ by a second between the runs and the byte comparison would fail by chance.
    writer.SetReportTime(1767225600);
    writer.Build(xml, true, PdfParts(), "Erika Müller");
    EXPECT_TRUE(writer.Write(file)) << locale;
    std::string bytes = qem::testing::ReadWholeFile(file);
    std::smatch found;
    // Group 1 is the hex text of the first string in the /ID array. If nothing matches, the group
    // is empty and the blanking below is skipped.
    EXPECT_TRUE(std::regex_search(bytes, found, std::regex("/ID\\[<([0-9A-Fa-f]+)>"))) << locale;
    // The id, as written and in capitals (the XMP packet's), blanked.
    std::string id = found[1].str();
    // The test for an empty id is needed: find("") succeeds at once, so the inner loop would never
    // end. The first pass blanks the id as written, the second its form in capitals.
    for (int form = 0; form < 2 && !id.empty(); ++form) {
      // Each hit is overwritten with as many "I" as it had characters. "I" is no hex digit, so the
      // same place cannot match again and the loop ends; the equal length keeps the byte offsets
      // of everything behind it.
      for (std::size_t at; (at = bytes.find(id)) != std::string::npos;)
        bytes.replace(at, id.size(), id.size(), 'I');
      std::transform(id.begin(), id.end(), id.begin(),
                     [](unsigned char c) { return std::toupper(c); });
    }
    return std::make_pair(file, bytes);
  };
  // The C.UTF-8 report is the reference. The two files have the same name, so their titles agree
  // as well.
  const auto [plainFile, plain] = write("C.UTF-8");
  const auto [germanFile, german] = write("de_DE.UTF-8");
  EXPECT_EQ(german, plain);
  // Equal bytes alone would also come from two reports with the same mistake, so some numbers are
  // looked up literally. Under de_DE a plain printf would give "68,2564", and the comma would
  // break the operands of the content stream.
  EXPECT_NE(german.find(" 68.2564 "), std::string::npos);
  EXPECT_NE(german.find("8.9851 0 0 8.9851 82.2564 "), std::string::npos)
      << "the caption indented by 1.5 steps";
  EXPECT_NE(german.find(")-340.0("), std::string::npos);

  // The tools read the German file alone, as the comparison above has already tied its bytes to
  // the other one.
  const auto check = report_test::Tool("qpdf", "--check", germanFile);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto text = qem::testing::RunCommand({"pdftotext", "-enc", "UTF-8", germanFile, "-"});
  for (const char* words :
       {"Größe: 5 € für Jürgen Weiß", "Max Mustermann", "Ausgestellt von Test-CA"})
    EXPECT_NE(text.output.find(words), std::string::npos) << words << "\n" << text.output;
  const auto preflight = report_test::RunPreflight(germanFile);
  EXPECT_EQ(preflight.exitCode, 0) << preflight.output;
}

// Page 1 as pdftoppm draws it: the logo in the top right corner in its blue, the status
// watermark in the middle in its pale tint (green for "y"), the rest of the margins white.
TEST(PdfReport, PageOneShowsLogoAndWatermark) {
  TempFolder folder("pdf_look");
  CqemPdfReportWriter writer;
  // A protocol without chapters leaves the middle of the page free, so the colours sampled there
  // come from the watermark and not from text.
  const std::string file = WriteReport(writer, folder.File("look.pdf"), PdfProtocol({}, "y"));
  const std::string base = folder.File("page");
  // At 36 dpi one pixel covers two points, which is enough to tell colours apart and keeps the
  // image small.
  ASSERT_EQ(qem::testing::RunCommand({"pdftoppm", "-r", "36", "-f", "1", "-l", "1", file, base}).exitCode, 0);
  // pdftoppm adds a page number to the base name, and the number of digits depends on the
  // document. The image is therefore found by its extension.
  std::string image;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().extension() == ".ppm") image = qem::testing::ReadWholeFile(entry.path());
  // P6, width, height, 255, then RGB rows from the top.
  std::istringstream header(image);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  header >> magic >> width >> height >> depth;
  ASSERT_EQ(magic, "P6");
  // tellg stands right behind the "255". One whitespace byte separates the header from the pixels,
  // hence the + 1.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  // The exact size is asserted because pixel() indexes the string without a check of its own.
  ASSERT_EQ(image.size(), start + static_cast<std::size_t>(width) * height * 3);
  // Takes a position as fractions of the page, from 0 up to but not including 1, with y counted
  // from the top. In an image 300 pixels wide, x = 0.84 is column 252. The casts to unsigned char
  // matter where char is signed: a byte of 255 would otherwise become -1.
  const auto pixel = [&](double x, double yFromTop) {
    const std::size_t at = start + (static_cast<std::size_t>(yFromTop * height) * width + static_cast<std::size_t>(x * width)) * 3;
    return std::array<int, 3>{static_cast<unsigned char>(image[at]), static_cast<unsigned char>(image[at + 1]),
                              static_cast<unsigned char>(image[at + 2])};
  };
  // One matching sample in each area is enough, so small shifts of the drawing do not fail the
  // test. The grid steps by a hundredth of the page.
  bool blue = false, green = false;
  for (double x = 0.84; x < 0.94; x += 0.01)
    for (double y = 0.05; y < 0.13; y += 0.01) {
      const auto p = pixel(x, y);
      // In white and grey the channels are about equal, so a lead of 60 for blue over red marks
      // the logo's colour.
      blue = blue || (p[2] > p[0] + 60);
    }
  for (double x = 0.3; x < 0.7; x += 0.01)
    for (double y = 0.4; y < 0.6; y += 0.01) {
      const auto p = pixel(x, y);
      // The tint is pale, so the lead asked for is just 20, but over both red and blue. That keeps
      // a bluish or yellowish pixel from counting as green.
      green = green || (p[1] > p[0] + 20 && p[1] > p[2] + 20);
    }
  EXPECT_TRUE(blue) << "the logo";
  EXPECT_TRUE(green) << "the OK watermark";
  // The lower left corner, 2 % from the left and 3 % from the bottom, must be pure white. This
  // also shows that the page background is not tinted.
  const auto corner = pixel(0.02, 0.97);
  EXPECT_EQ(corner, (std::array<int, 3>{255, 255, 255}));
}

// The Info dictionary and the XMP packet agree on the dates and title in every zone; the
// offsets are the zone's at the report's instant.
TEST(PdfReport, InfoAndXmpAgreeInEveryTimeZone) {
  TempFolder folder("pdf_zones");
  const char* saved = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer getenv returned. From here on
  // the pointer just tells whether TZ was set at all.
  const std::string savedZone = saved ? saved : "";
  // Kolkata has an offset with minutes, Sao Paulo a negative one, and UTC must be written as
  // "+00:00" and not as "Z".
  const struct {
    const char* zone;
    const char* offset;
  } zones[] = {{"Europe/Berlin", "+01:00"}, {"Asia/Kolkata", "+05:30"}, {"America/Sao_Paulo", "-03:00"},
               {"UTC", "+00:00"}};
  for (const auto& z : zones) {
    setenv("TZ", z.zone, 1);
    // tzset makes the C library take over the new TZ before the writer converts the report's time.
    tzset();
    CqemPdfReportWriter writer;
    // The title is the file's name, so "&", "<" and ">" in the name test the escaping: the XMP
    // packet needs entities, the Info dictionary does not.
    const std::string file = folder.File(std::string("A&B <") + z.offset + ">.pdf");
    writer.Begin(file);
    // The same instant is 2026-01-01 00:30 in Berlin, 05:00 on that day in Kolkata and 20:30 on
    // the evening before in Sao Paulo. A date taken from UTC with a local offset added would be
    // noticed.
    writer.SetReportTime(1767225600 - 1800);  // 2025-12-31 23:30 UTC: Berlin is in the new year
    writer.Build(PdfProtocol(kPdfThreeChapters), false, PdfParts(), "Erika Müller");
    ASSERT_TRUE(writer.Write(file));
    const auto meta = report_test::Tool("pdfinfo", "-meta", file);
    EXPECT_NE(meta.output.find(std::string("xap:CreateDate='") ), std::string::npos);
    std::smatch dates;
    // The pattern expects the three attributes side by side, in this order and in single quotes.
    // It is asserted because the groups are used from here on.
    ASSERT_TRUE(std::regex_search(meta.output, dates, std::regex("xap:CreateDate='([^']*)' xap:ModifyDate='([^']*)' xap:MetadataDate='([^']*)'")))
        << meta.output;
    EXPECT_EQ(dates[1], dates[2]);
    EXPECT_EQ(dates[1], dates[3]);
    EXPECT_NE(dates[1].str().find(z.offset), std::string::npos) << z.zone << " " << dates[1];
    EXPECT_NE(meta.output.find(std::string("A&amp;B &lt;") + z.offset + "&gt;.pdf"), std::string::npos) << meta.output;
    // The Info dictionary's dates, in the XMP form, equal the packet's.
    const std::string bytes = qem::testing::ReadWholeFile(file);
    // Matches the PDF date form, with the parts of the date in groups 2 to 7, the signed hours of
    // the offset in 8 and its minutes in 9.
    const std::regex infoDate(R"(/(CreationDate|ModDate)\(D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)([+-]\d\d)'(\d\d)'\))");
    int found = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), infoDate); it != std::sregex_iterator(); ++it) {
      const auto& m = *it;
      ++found;
      // Puts the groups together in the XMP form. For Berlin, D:20260101003000+01'00' becomes
      // 2026-01-01T00:30:00+01:00.
      EXPECT_EQ(m[2].str() + "-" + m[3].str() + "-" + m[4].str() + "T" + m[5].str() + ":" + m[6].str() + ":" +
                    m[7].str() + m[8].str() + ":" + m[9].str(),
                dates[1].str())
          << m[1] << " " << z.zone;
    }
    // Counts the dates compared, one CreationDate and one ModDate. Without it a report with no
    // such dates would pass, as the loop would not run.
    EXPECT_EQ(found, 2);
    const auto info = report_test::Tool("pdfinfo", "", file);
    // The backslash in front of the offset escapes its sign. Unescaped, the "+" of "<+01:00" would
    // mean a repeated "<".
    EXPECT_TRUE(std::regex_search(info.output, std::regex(std::string("Title:\\s+A&B <\\") + z.offset + ">\\.pdf")))
        << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Author:\\s+Erika Müller"))) << info.output;
    const auto preflight = report_test::RunPreflight(file);
    EXPECT_EQ(preflight.exitCode, 0) << z.zone << preflight.output;
  }
  // An unset TZ is restored by unsetenv and not by an empty value: an empty TZ means UTC, an unset
  // one the system's zone.
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// 130 lines and a few captions break into pages; every word pdftotext finds stands inside the
// margins (no baseline below the bottom margin, none beyond the right edge).
TEST(PdfReport, LongProtocolBreaksIntoPagesInsideTheMargins) {
  TempFolder folder("pdf_pages");
  std::string text;
  // Each tenth line gets a space and a word of 150 "W"; the count of 1 takes just the space from
  // the literal. Such a word has no place to break, so it tests that wrapping cuts inside a word
  // and stays within the right edge.
  for (int i = 1; i <= 130; ++i)
    text += "Zeile " + std::to_string(i) + (i % 10 == 0 ? std::string(" WWWWWWWWWW", 1) + std::string(150, 'W') : "") + "\n";
  std::vector<PdfChapter> chapters = {{"Anfang", "a", "Anfang", text}, {"Ende", "", "Ende", "Schluss"}};
  CqemPdfReportWriter writer;
  const std::string file = WriteReport(writer, folder.File("long.pdf"), PdfProtocol(chapters, "n", "Titel"));
  EXPECT_GE(writer.Layout().PageCount(), 3);
  const auto preflight = report_test::RunPreflight(file);
  EXPECT_EQ(preflight.exitCode, 0) << preflight.output;
  EXPECT_EQ(report_test::Tool("qpdf", "--check", file).exitCode, 0);
  const auto bbox = qem::testing::RunCommand({"pdftotext", "-bbox", file, "-"});
  // The pattern itself contains )" and so needs the delimiter rx to be a raw string. Groups 1 to 4
  // are the box, group 5 is the word.
  const std::regex word(R"rx(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<)rx");
  int words = 0;
  bool sawLast = false;
  for (auto it = std::sregex_iterator(bbox.output.begin(), bbox.output.end(), word); it != std::sregex_iterator(); ++it) {
    ++words;
    const double xMin = std::stod((*it)[1]), yMin = std::stod((*it)[2]), xMax = std::stod((*it)[3]),
                 yMax = std::stod((*it)[4]);
    // pdftotext measures from the top: the bottom margin is 842 - 36.
    EXPECT_GE(xMin, 36) << (*it)[5];
    EXPECT_LE(xMax, 560) << (*it)[5];
    EXPECT_GE(yMin, 30) << (*it)[5];
    EXPECT_LE(yMax, 806) << (*it)[5];
    // "130" stands as a word of its own, so finding it shows that the last numbered line was not
    // lost at a page break.
    if ((*it)[5] == "130") sawLast = true;
  }
  // The 130 lines alone give two words each, "Zeile" and the number, which makes 260; captions and
  // the long words come on top. The count also guards the loop above, which would check nothing if
  // the pattern stopped matching.
  EXPECT_GT(words, 260);
  EXPECT_TRUE(sawLast);
}

// The result letter chooses the watermark, its size and the palette's length.
TEST(PdfReport, ResultLetterChoosesTheStatusParts) {
  // In an /Indexed colour space the number before the table is the highest index, so 14 stands for
  // 15 colours and 15 for 16. The empty result and "c" expect the same picture.
  const struct {
    const char* result;
    const char* size;
    const char* hival;
    std::size_t tints;
  } cases[] = {{"y", "/Width 485 /Height 478", "[/Indexed 10 0 R 14 16 0 R]", 47},
               {"n", "/Width 472 /Height 477", "[/Indexed 10 0 R 15 16 0 R]", 50},
               {"", "/Width 89 /Height 515", "[/Indexed 10 0 R 15 16 0 R]", 50},
               {"c", "/Width 89 /Height 515", "[/Indexed 10 0 R 15 16 0 R]", 50}};
  for (const auto& c : cases) {
    CqemPdfReportWriter writer;
    writer.Begin("status.pdf");
    writer.Build(PdfProtocol(kPdfThreeChapters, c.result), true, PdfParts(), "");
    // FileBytes gives the finished report in memory, so the test needs no folder and no call of
    // Write.
    const std::string bytes = writer.FileBytes();
    EXPECT_NE(bytes.find(c.size), std::string::npos) << c.result;
    EXPECT_NE(bytes.find(c.hival), std::string::npos) << c.result;
    // Object 16 is the table the colour space above refers to, so its length is checked under that
    // number.
    EXPECT_NE(bytes.find("16 0 obj\n<</Length " + std::to_string(c.tints) + ">>"), std::string::npos) << c.result;
  }
}

// The cross-reference table: 20-byte entries, the free list 0 -> 1 -> 21 .. 24 -> 0, /Size and
// startxref right.
TEST(PdfReport, CrossReferenceAndFreeList) {
  CqemPdfReportWriter writer;
  writer.Begin("x.pdf");
  writer.Build(PdfProtocol({}), true, PdfParts(), "");
  const std::string bytes = writer.FileBytes();
  // The leading line feed keeps the search from stopping inside "startxref", where a "t" stands
  // before "xref". The + 1 then moves from the line feed to the "x", the position startxref has to
  // give.
  const std::size_t xref = bytes.find("\nxref\n") + 1;
  EXPECT_NE(bytes.find("startxref\n" + std::to_string(xref) + "\n%%EOF"), std::string::npos);
  // xref + 5 skips "xref\n"; the next line feed ends the line with the object range, and the
  // entries begin behind it.
  const std::size_t entries = bytes.find('\n', xref + 5) + 1;
  EXPECT_EQ(bytes.substr(xref, entries - xref), "xref\n0 32\n") << "objects up to the catalog, 31";
  // Entries can be addressed by number since each has exactly 20 bytes: ten digits, a space, five
  // digits, a space, the letter, a space and a line feed.
  const auto entry = [&](int n) { return bytes.substr(entries + 20 * static_cast<std::size_t>(n), 20); };
  // In a free entry the first ten digits are the number of the next free object, not an offset.
  // Object 0 heads the list with generation 65535, and the last free entry points back to 0.
  EXPECT_EQ(entry(0), "0000000001 65535 f \n");
  EXPECT_EQ(entry(1), "0000000021 00000 f \n");
  EXPECT_EQ(entry(21), "0000000022 00000 f \n");
  EXPECT_EQ(entry(24), "0000000000 00000 f \n");
  // In an entry in use the ten digits are a byte offset. Following it must lead exactly to the
  // header of object 31.
  const std::size_t offset = std::stoul(entry(31).substr(0, 10));
  EXPECT_EQ(bytes.compare(offset, 10, "31 0 obj\n<"), 0);
  // /Size is the highest object number plus one.
  EXPECT_NE(bytes.find("/Size 32"), std::string::npos);
  EXPECT_EQ(bytes.find("/Outlines"), std::string::npos) << "no bookmarks";
  EXPECT_NE(bytes.find("/Kids[2 0 R]/Count 1 "), std::string::npos);
}

// An earlier report of the name stays whole until the new one is complete; a report that
// cannot be written leaves no file; an empty protocol writes nothing.
TEST(PdfReport, EarlierReportStaysWholeAndFailuresLeaveNoFile) {
  TempFolder folder("pdf_replace");
  const std::string file = folder.File("same.pdf");
  qem::testing::WriteWholeFile(file, "earlier report");
  // The stream is opened before the new report is written and read after it. On a POSIX system an
  // open file keeps its content when its name is given to another file, so the old text is still
  // there if the report was moved into place.
  std::ifstream earlier(file, std::ios::binary);
  CqemPdfReportWriter writer;
  WriteReport(writer, file, PdfProtocol(kPdfThreeChapters));
  std::string old((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "earlier report") << "the old file was replaced, never rewritten in place";
  // rfind with position 0 tests the beginning of the file without searching the rest.
  EXPECT_EQ(qem::testing::ReadWholeFile(file).rfind("%PDF-1.4", 0), 0u);
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++names;
  EXPECT_EQ(names, 1u) << "no temporary file left";

  // The same writer goes on with a new Begin after a finished report. The target folder does not
  // exist; Write has to report this and must not create the folder.
  writer.Begin(folder.File("missing/r.pdf"));
  writer.Build(PdfProtocol(kPdfThreeChapters), true, PdfParts(), "");
  EXPECT_FALSE(writer.Write(folder.File("missing/r.pdf")));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));

  writer.Begin(folder.File("empty.pdf"));
  // An empty string is refused by Write, unlike the unusable but non-empty input in
  // BadInputGivesAValidReport, which gives a report.
  writer.Build("", true, PdfParts(), "");
  EXPECT_FALSE(writer.Write(folder.File("empty.pdf")));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "empty.pdf"));
}

// Input that is no protocol, a first chapter without caption and 5 MB without a break each give
// a valid report.
TEST(PdfReport, BadInputGivesAValidReport) {
  TempFolder folder("pdf_bad");
  const std::string huge(5 * 1024 * 1024, 'x');
  // A page count of 0 means that the number is not fixed: for the huge text the page count and the
  // Preflight run are left out, and qpdf alone checks the file.
  const struct {
    const char* name;
    std::string xml;
    int pages;
  } cases[] = {{"not a protocol", "<html><body>hello</body></html></?xml>", 1},
               {"not XML", "this is no XML at all", 1},
               {"first caption empty", PdfProtocol({{"", "a", "A", "text"}, {"Zweites", "", "", "x"}}), 1},
               {"5 MB without a break", PdfProtocol({{"Gross", "", "", huge}}), 0}};
  for (const auto& c : cases) {
    CqemPdfReportWriter writer;
    const std::string file = folder.File(std::string(c.name) + ".pdf");
    // WriteReport expects Write to succeed, so each of these inputs has to produce a file.
    WriteReport(writer, file, c.xml);
    if (c.pages) {
      EXPECT_EQ(writer.Layout().PageCount(), c.pages) << c.name;
    }
    EXPECT_EQ(report_test::Tool("qpdf", "--check", file).exitCode, 0) << c.name;
    if (c.pages) {
      const auto preflight = report_test::RunPreflight(file);
      EXPECT_EQ(preflight.exitCode, 0) << c.name << preflight.output;
    }
  }
}

// Wrapping, the text-show operator and the link decisions.
TEST(PdfReport, WrapTextShowAndLinks) {
  // A space is not drawn but becomes a gap between two strings of a TJ array. The numbers are
  // thousandths of the font size and are subtracted, so a negative one moves to the right: -340
  // for one space, -680 for two. Text without a space needs no array and uses Tj.
  EXPECT_EQ(CqemReportLayout::MakeTextShow("a b"), "[(a)-340.0(b)]TJ");
  EXPECT_EQ(CqemReportLayout::MakeTextShow("a  b"), "[(a)-680.0(b)]TJ");
  EXPECT_EQ(CqemReportLayout::MakeTextShow("(x)"), "(\\(x\\))Tj");
  EXPECT_EQ(CqemReportLayout::MakeTextShow(""), "()Tj");
  // The width is so large that just the line breaks count. "\r\n" and "\n" both end a line, and
  // the empty line between them is kept.
  const auto lines = CqemReportLayout::Wrap("eins\r\n\nzwei", 1e9);
  EXPECT_EQ(lines, (std::vector<std::string>{"eins", "", "zwei"}));
  // 300 letters without a space must be cut inside the word. Each piece is measured again with
  // MeasureText; the count below is needed as well, since an empty result would pass the loop.
  const auto cut = CqemReportLayout::Wrap(std::string(300, 'i'), 100 * 300.0);
  for (const std::string& line : cut) EXPECT_LE(CqemReportLayout::MeasureText(line, false), 100 * 300.0);
  EXPECT_GE(cut.size(), 3u);

  CqemPdfReportWriter writer;
  writer.Begin("links.pdf");
  // Three markers, three outcomes: "nowhere" is closed but names no label, the second is never
  // closed, and the one in "Zwei" leads back to the first chapter.
  writer.Build(PdfProtocol({{"Eins", "one", "", "#LINK#nowhere#kein Ziel#LINK# und\n#LINK#one#offen"},
                            {"Zwei", "two", "", "Vorher #LINK#one#zu Eins#LINK# nachher"}}),
               true, PdfParts(), "");
  // The layout records both closed markers, whether or not their label exists. The missing target
  // is sorted out later, when the file's bytes are made.
  ASSERT_EQ(writer.Layout().Links().size(), 2u) << "the unclosed marker makes no link";
  const std::string bytes = writer.FileBytes();
  // The inner find gives the first link annotation and the outer one searches behind it, so npos
  // means that there is no second one.
  EXPECT_EQ(bytes.find("/Subtype/Link", bytes.find("/Subtype/Link") + 1), std::string::npos)
      << "the link to a label no caption has is dropped";
  EXPECT_NE(bytes.find("(#LINK#one#offen)Tj"), std::string::npos) << "an unclosed marker is drawn unchanged";
}

}  // namespace
