// The document structure dialog offscreen: a TIFF's tags against tiffdump by filter and
// directory, the area outside the structure with its dump; every tag of a file libtiff wrote
// with its value in the staged German and English texts, drawn; a text's special characters and
// their places; the dump, UTF-8 and code page helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <tiffio.h>

#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"
#include "viewer/tiff/text_content.h"
#include "viewer/tiff/tiff_file.h"
#include "viewer/ui/doc_structure_dialog.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

// For the tests that build widgets; the static helpers at the end are tested without it.
class DocStructureTest : public QtTest {};

// Short fixed texts, so the expected strings depend on no language. Any other number answers with
// itself, 1123 as "T1123", which shows the test which text the dialog asked for.
std::string StructureText(UINT id) {
  switch (id) {
    case CDlgDocStructure::kTextDirectoryItem: return "[%1] %2";
    case CDlgDocStructure::kTextAreaItem: return "area %1 - %2";
    case CDlgDocStructure::kTextAreaLabel: return "area";
    case CDlgDocStructure::kTextSpecialItem: return "%1|%2|%3";
    case 1125: return "line %1 column %2";
    default: return "T" + std::to_string(id);
  }
}

// Per directory, tiffdump's tag numbers and their types.
std::vector<std::vector<std::pair<int, int>>> DumpedTags(const std::string& path) {
  // tiffdump reads the file independently of CTIFFfile, so its list can serve as the expected
  // result.
  const auto dump = qem::testing::RunCommand({"tiffdump", path});
  // An EXPECT, since the ASSERT macros of GoogleTest return without a value and cannot be used in
  // a function that returns one.
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  std::vector<std::vector<std::pair<int, int>>> directories;
  const std::regex directory("^Directory \\d+:");
  // Takes the two numbers in parentheses: "ImageWidth (256) SHORT (3) 1<40>" gives tag 256 and
  // type 3.
  const std::regex entry("\\((\\d+)\\) \\S+ \\((\\d+)\\)");
  std::istringstream lines(dump.output);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    // Each heading starts a new list. Entry lines before the first heading are passed over,
    // because back() needs a list to exist.
    if (std::regex_search(line, directory)) directories.emplace_back();
    else if (std::regex_search(line, match, entry) && !directories.empty())
      directories.back().emplace_back(std::stoi(match[1]), std::stoi(match[2]));
  }
  return directories;
}

std::vector<std::string> Items(const CDlgDocStructure& dialog) {
  std::vector<std::string> items;
  for (int i = 0; i < dialog.List()->count(); ++i) items.push_back(dialog.List()->item(i)->text().toStdString());
  return items;
}

// Reads the hex number behind "0x" and stops at the first character that is no hex digit: "[2]
// 0x100" gives 256. Rows without one, such as the separator, give -1.
int TagOf(const std::string& item) {
  const auto at = item.find("0x");
  return at == std::string::npos ? -1 : std::stoi(item.substr(at + 2), nullptr, 16);
}

TEST_F(DocStructureTest, TiffTagsByFilterAndDirectoryAndTheAreaOutside) {
  const std::string plain = qem::testing::TempPath("structure.tif");
  // Three images in one file make three directories, the last with a different size.
  const auto made = qem::testing::RunCommand({"convert", "-size", "40x30", "xc:red", "xc:blue", "-size", "20x10",
                                              "xc:green", "-set", "comment", "Angebot", plain});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // 200 bytes behind the structure belong to no part of it.
  const std::string path = qem::testing::TempPath("structure-gap.tif");
  // The CR LF near the start of the added bytes is there for the dump check further down, which
  // wants to see it as one line end.
  qem::testing::WriteWholeFile(path, qem::testing::ReadWholeFile(plain) + "GGGG\r\nGG" + std::string(192, 'G'));
  CTIFFfile tiff;
  tiff.Read(path);
  ASSERT_EQ(tiff.GetError(), 0);
  const auto dumped = DumpedTags(path);
  ASSERT_EQ(dumped.size(), 3u);

  // Starts at directory 2, so the list can be told apart from one that just shows the first.
  CDlgDocStructure dialog(&tiff, nullptr, 2, StructureText);
  EXPECT_EQ(dialog.Information()->text().toStdString(), "T1123");
  EXPECT_TRUE(dialog.UnknownTags()->isChecked());
  EXPECT_TRUE(dialog.AllDirectories()->isEnabled()) << "three directories";
  EXPECT_FALSE(dialog.EachTagOnce()->isEnabled()) << "only with all directories";
  dialog.AllTags()->setChecked(true);
  std::vector<std::string> items = Items(dialog);
  // Directory 2's tags, numbered, then the separator and the area.
  std::multiset<int> shown, expected;
  // The "[2] " prefix leaves out the separator and the area row. Multisets make a tag shown twice,
  // or missing once, fail the comparison.
  for (const std::string& item : items)
    if (item.rfind("[2] ", 0) == 0) shown.insert(TagOf(item));
  // The dumped directories count from 0, so index 1 is directory 2.
  for (const auto& [tag, type] : dumped[1]) expected.insert(tag);
  EXPECT_EQ(shown, expected);
  ASSERT_GE(items.size(), 2u);
  const std::string area = items.back();
  EXPECT_EQ(items[items.size() - 2], std::string(CDlgDocStructure::kSeparatorLength, '-'));
  const std::string plainSize = std::to_string(qem::testing::ReadWholeFile(plain).size());
  char range[64];
  // The area starts at the old file size and its end is the new size: 1000 bytes plus 200 would
  // read "area 0x3e8 - 0x4b0".
  std::snprintf(range, sizeof range, "area 0x%zx - 0x%zx", qem::testing::ReadWholeFile(plain).size(),
                qem::testing::ReadWholeFile(path).size());
  EXPECT_EQ(area, range);

  // All directories; each tag once; the text tags only.
  dialog.AllDirectories()->setChecked(true);
  std::size_t total = 0;
  std::set<int> distinct, textTags;
  for (const auto& directory : dumped)
    for (const auto& [tag, type] : directory) {
      ++total;
      distinct.insert(tag);
      if (type == CTIFFtag::kAscii) textTags.insert(tag);
    }
  // The 2 are the separator and the area row, which stay below the tags under this filter and the
  // next.
  EXPECT_EQ(Items(dialog).size(), total + 2);
  EXPECT_TRUE(dialog.EachTagOnce()->isEnabled());
  dialog.EachTagOnce()->setChecked(true);
  // A tag found in several directories counts once, so the expected number is that of the distinct
  // tags in the whole file.
  EXPECT_EQ(Items(dialog).size(), distinct.size() + 2);
  dialog.TextTags()->setChecked(true);
  std::set<int> shownText;
  // Tag rows begin with "[", as their directory number comes first; this skips the separator and
  // the area.
  for (const std::string& item : Items(dialog))
    if (item.rfind("[", 0) == 0) shownText.insert(TagOf(item));
  EXPECT_EQ(shownText, textTags);
  ASSERT_FALSE(textTags.empty()) << "the comment is a text tag";

  // A tag shows its name and value; the area its bytes.
  dialog.AllTags()->setChecked(true);
  // Brings back the rows of all directories, so that the width tag of directory 1 is sure to be
  // listed.
  dialog.EachTagOnce()->setChecked(false);
  // 0x100 is 256, the image width, which every directory has; the prefix "[1] " narrows it to one
  // row.
  const auto found = dialog.List()->findItems(QStringLiteral("[1] 0x100"), Qt::MatchStartsWith);
  ASSERT_EQ(found.size(), 1);
  dialog.List()->setCurrentItem(found.front());
  EXPECT_NE(dialog.Label()->text().toStdString().find("0x100"), std::string::npos);
  // Beside the name its field type, as tiffdump read it.
  int widthType = 0;
  // The writer may store the width as SHORT or LONG, so the expected type text follows what
  // tiffdump found and is not fixed.
  for (const auto& [tag, type] : dumped[0])
    if (tag == 256) widthType = type;
  EXPECT_EQ(dialog.SecondLabel()->text().toStdString(),
            widthType == CTIFFtag::kShort ? "SHORT (1 * 2Byte)" : "LONG (1 * 4Byte)");
  EXPECT_FALSE(dialog.Value()->toPlainText().isEmpty());
  // The area is the last row.
  dialog.List()->setCurrentRow(dialog.List()->count() - 1);
  EXPECT_EQ(dialog.Label()->text().toStdString(), "area");
  const std::string dump = dialog.Value()->toPlainText().toStdString();
  // 'G' is 0x47, and each byte takes two spaces and two hex digits. rfind with position 0 checks
  // that the dump starts with this text.
  EXPECT_EQ(dump.rfind("  47  47  47  47  0D  0A  47  47", 0), 0u) << dump;
  EXPECT_NE(dump.find("GGGG\nGG"), std::string::npos) << "CR LF as one line end";
  dialog.Decimal()->setChecked(true);
  // The same bytes in decimal, padded to three digits: 0x47 is 71, shown as "071".
  EXPECT_EQ(dialog.Value()->toPlainText().toStdString().rfind("  071  071", 0), 0u);

  // One directory: nothing to number, nothing to walk.
  const std::string single = qem::testing::TempPath("single.tif");
  ASSERT_EQ(qem::testing::RunCommand({"convert", "-size", "10x10", "xc:white", single}).exitCode, 0);
  CTIFFfile one;
  one.Read(single);
  CDlgDocStructure lone(&one, nullptr, 1, StructureText);
  lone.AllTags()->setChecked(true);
  EXPECT_FALSE(lone.AllDirectories()->isEnabled());
  EXPECT_FALSE(lone.EachTagOnce()->isEnabled());
  // Makes sure there is a row 0, since item() returns null for a row that does not exist.
  ASSERT_GT(lone.List()->count(), 3);
  EXPECT_EQ(lone.List()->item(0)->text().toStdString().rfind("0x", 0), 0u) << "no directory number";
}

// A 40 x 30 RGB page written by libtiff, marked as a page of a multi-page file: LZW with the
// horizontal predictor in three strips, 300 dpi, and the text tags a scanner leaves.
std::string LibtiffPage(const std::string& name) {
  const std::string path = qem::testing::TempPath(name);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // The function returns a value, so the failure is recorded here and the path is returned; the
  // caller then fails on reading the file.
  EXPECT_NE(tiff, nullptr) << path;
  if (!tiff) return path;
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 40);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 30);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // 30 rows at 10 per strip make three strips, so strip offsets and byte counts hold several
  // values each, as the expected "strips at" and "values at" need.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 10);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Page 0 of 1, the numbers the table below expects for tag 297.
  TIFFSetField(tiff, TIFFTAG_PAGENUMBER, 0, 1);
  TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, "Angebot");
  TIFFSetField(tiff, TIFFTAG_MAKE, "Muster");
  TIFFSetField(tiff, TIFFTAG_MODEL, "Scan 1");
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Quillbox");
  TIFFSetField(tiff, TIFFTAG_DATETIME, "2026:12:30 10:00:00");
  std::vector<unsigned char> row(40 * 3);
  for (std::uint32_t y = 0; y < 30; ++y) {
    // A ramp that wraps at 256: the last byte of the last row is 119 * 5 + 29 = 624, stored as
    // 112. Within a row, neighbouring samples of one channel differ by 15.
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<unsigned char>(x * 5 + y);
    EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
  }
  // Closing writes the directory with the tags, so the file is complete only after this.
  TIFFClose(tiff);
  return path;
}

TEST_F(DocStructureTest, EveryTagOfALibtiffPageShowsItsValueInBothLanguages) {
  const std::string path = LibtiffPage("libtiff-page.tif");
  CTIFFfile tiff;
  tiff.Read(path);
  ASSERT_EQ(tiff.GetError(), 0);
  const auto dumped = DumpedTags(path);
  ASSERT_EQ(dumped.size(), 1u);
  struct Shown {
    int tag;
    const char* german;
    const char* english;
  };
  // Fragments to look for in the value, in UTF-8, so changing parts such as file offsets can be
  // left out. The German text for tag 317 is split in two because the 'd' after \xA4 would
  // otherwise be read as another hex digit.
  const Shown kShown[] = {
      {254, "eine Seite eines mehrseitigen Bildes", "a page of a multi-page image"},
      {256, "Bildbreite: 40 Pixel", "Image width: 40 pixels"},
      {257, "Bildh\xC3\xB6he: 30 Pixel", "Image height: 30 pixels"},
      {259, "Compression: LZW (Lempel-Ziv-Welch)", "Compression: LZW (Lempel-Ziv-Welch)"},
      {262, "PhotometricInterpretation: RGB-Farben", "PhotometricInterpretation: RGB colours"},
      {271, "Hersteller des Scanners: 'Muster'", "Scanner make: 'Muster'"},
      {273, "Streifen ab ", "strips at "},
      {274, "Ausrichtung: Zeile 0 oben, Spalte 0 links",
       "Orientation: row 0 at the top, column 0 on the left"},
      {277, "SamplesPerPixel = 3 (drei Kan\xC3\xA4le: RGB oder YCbCr)",
       "SamplesPerPixel = 3 (three channels: RGB or YCbCr)"},
      {279, "StripByteCounts = Werte ab ", "StripByteCounts = values at "},
      {284, "PlanarConfiguration = 1 (die Kan\xC3\xA4le eines Pixels beieinander)",
       "PlanarConfiguration = 1 (the channels of a pixel together)"},
      {296, "ResolutionUnit = 2 (Zoll)", "ResolutionUnit = 2 (inch)"},
      {297, "Seite 0 von 1", "Page 0 of 1"},
      {317,
       "Pr\xC3\xA4"
       "diktor: horizontale Differenzen",
       "Predictor: horizontal differencing"},
  };
  // Indexed by the TIFF field type, 1 for Byte up to 5 for RATIONAL; no type has the number 0, so
  // its place is empty.
  const char* const kTypes[] = {"", "Byte (", "ASCII (", "SHORT (", "LONG (", "RATIONAL ("};
  for (const char* module : {"deuView.so", "engView.so"}) {
    SCOPED_TRACE(module);
    const bool german = std::string(module) == "deuView.so";
    const auto staged = viewer_test::StagedTexts(module);
    std::set<UINT> missing;
    // Notes every number the module has no text for, so the run goes on and the check at the end
    // reports it. The sets and functions it refers to are declared before the dialog and so
    // outlive it.
    const auto texts = [&](UINT id) {
      std::string text = staged(id);
      if (text.empty()) missing.insert(id);
      return text;
    };
    CDlgDocStructure dialog(&tiff, nullptr, 1, texts);
    // A fixed size and a visible window, as the value box is drawn and grabbed below.
    dialog.resize(700, 600);
    dialog.show();
    dialog.AllTags()->setChecked(true);
    // The tags first, then the areas outside the structure, if any.
    ASSERT_GE(dialog.List()->count(), static_cast<int>(dumped[0].size()));
    std::set<int> checked;
    // Row r is compared with entry r of tiffdump, so the dialog has to list the tags in the order
    // of the file's directory.
    for (int row = 0; row < static_cast<int>(dumped[0].size()); ++row) {
      dialog.List()->setCurrentRow(row);
      const auto& [tag, type] = dumped[0][static_cast<std::size_t>(row)];
      const std::string value = dialog.Value()->toPlainText().toStdString();
      SCOPED_TRACE(tag);
      EXPECT_EQ(TagOf(dialog.Label()->text().toStdString()), tag);
      // Stops the test before a field type above 5 would index past the end of kTypes.
      ASSERT_LT(type, static_cast<int>(std::size(kTypes)));
      EXPECT_EQ(dialog.SecondLabel()->text().toStdString().rfind(kTypes[type], 0), 0u)
          << dialog.SecondLabel()->text().toStdString();
      EXPECT_FALSE(value.empty());
      // Tags without an entry in the table are still checked for label, type and a value that is
      // not empty.
      for (const Shown& s : kShown)
        if (s.tag == tag) {
          EXPECT_NE(value.find(german ? s.german : s.english), std::string::npos) << value;
          checked.insert(tag);
        }
      // What a person sees: the value drawn in its box.
      if (tag == 256) {
        // Lets pending layout and paint events run before the box is grabbed.
        QApplication::processEvents();
        const QImage box = dialog.Value()->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < box.height(); ++y)
          for (int x = 0; x < box.width(); ++x) dark += qGray(box.pixel(x, y)) < 96;
        // Counts pixels with a grey below 96. More than 60 of them mean that glyphs were painted,
        // which comparing the text alone cannot tell.
        EXPECT_GT(dark, 60) << "the image width drawn";
      }
    }
    // Fails when a tag of the table is not in the file, since its texts would otherwise go
    // untested without notice.
    EXPECT_EQ(checked.size(), std::size(kShown)) << "every tag of the table written";
    EXPECT_TRUE(missing.empty()) << "first missing text "
                                 << (missing.empty() ? 0 : *missing.begin());
    dialog.hide();
  }
}

TEST_F(DocStructureTest, TextSpecialCharactersAndTheirPlaces) {
  CTextContent content;
  const std::string bytes = "first line\nab\xB0" "cd\xB0\nplain\n\xB0";
  content.AnalyseMemory(bytes.data(), bytes.size());
  content.WrapLines(StructureText);
  // A null TIFF with a text content puts the dialog in its text mode, where the tag filters and
  // the decimal switch are hidden.
  CDlgDocStructure dialog(nullptr, &content, 1, StructureText);
  EXPECT_EQ(dialog.Information()->text().toStdString(), "T1124");
  EXPECT_TRUE(dialog.AllTags()->isHidden());
  EXPECT_TRUE(dialog.Decimal()->isHidden());
  // The three occurrences share one row, and the last field of that row is their count.
  ASSERT_EQ(dialog.List()->count(), 1);
  // 0xB0 is the degree sign in Windows-1252 and a shade block in CP850.
  EXPECT_EQ(dialog.List()->item(0)->text(), QString::fromUtf8("\xC2\xB0|?|3"));
  dialog.List()->setCurrentRow(0);
  // Places on one line are joined by a comma with the column alone, and each further line of the
  // text gets a line of its own.
  EXPECT_EQ(dialog.Value()->toPlainText().toStdString(), "line 2 column 3, 6\nline 4 column 1");
  // Ticked first so that ticking the other box has something to undo: the first must lose its tick
  // and be disabled.
  dialog.OemToAnsi()->setChecked(true);
  dialog.AnsiToOem()->setChecked(true);
  EXPECT_FALSE(dialog.OemToAnsi()->isChecked()) << "one conversion at a time";
  EXPECT_FALSE(dialog.OemToAnsi()->isEnabled());

  CTextContent clean;
  // A text without special characters gives an empty list and an information text of its own, 1220
  // in place of 1124.
  clean.AnalyseMemory("plain\n", 6);
  CDlgDocStructure none(nullptr, &clean, 1, StructureText);
  EXPECT_EQ(none.List()->count(), 0);
  EXPECT_EQ(none.Information()->text().toStdString(), "T1220");
}

TEST(DocStructureHelpers, DumpUtf8AndCodePages) {
  // The letters A to T, 0x41 to 0x54: 20 bytes fill two rows of eight and a third of four.
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += static_cast<char>('A' + i);
  const std::string dump = CDlgDocStructure::Dump(twenty, false, CDlgDocStructure::Conversion::kNone);
  // The hex rows are separated by CR LF; then come an empty line and the same bytes as text.
  EXPECT_EQ(dump, "  41  42  43  44  45  46  47  48\r\n  49  4A  4B  4C  4D  4E  4F  50\r\n  51  52  53  54"
                  "\r\n\r\nABCDEFGHIJKLMNOPQRST");
  // In the text part the control byte 0x01 becomes a dot and LF CR becomes a single CR LF, while
  // the number part still lists all three bytes.
  EXPECT_EQ(CDlgDocStructure::Dump("\x01\n\r", true, CDlgDocStructure::Conversion::kNone),
            "  001  010  013\r\n\r\n.\r\n");
  EXPECT_EQ(CDlgDocStructure::Dump("", false, CDlgDocStructure::Conversion::kNone), "");
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Results are raw bytes, the high byte first and left out when zero: E2 82 AC is U+20AC and
  // gives 20 AC, E0 81 BF gives 7F alone. F0 9F 98 80 is U+1F600, of which F6 00 remains. In the
  // broken sequence C3 announces two bytes, so the 'A' goes with it. The explicit lengths keep the
  // zero bytes that a plain literal would end at.
  const Case kCases[] = {
      {"two bytes below 0x100", "\xC3\xA4", "\xE4"},
      {"three bytes", "\xE2\x82\xAC", std::string("\x20\xAC", 2)},
      {"three bytes with a zero high byte", "\xE0\x81\xBF", "\x7F"},
      {"four bytes: the low 16 bits", "\xF0\x9F\x98\x80", std::string("\xF6\x00", 2)},
      {"a broken sequence consumes its length", "\xC3" "A" "b", "b"},
      {"a stray continuation byte", "a\x80" "b", "ab"},
      {"up to the NUL", std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : kCases) EXPECT_EQ(CDlgDocStructure::DecodeUtf8(c.in), c.out) << c.what;
  // The letter a with two dots is 0x84 in the OEM code page and 0xE4 in the ANSI one; the two
  // lines check both directions.
  EXPECT_EQ(CDlgDocStructure::Convert("\x84", CDlgDocStructure::Conversion::kOemToAnsi), "\xE4");
  EXPECT_EQ(CDlgDocStructure::Convert("\xE4", CDlgDocStructure::Conversion::kAnsiToOem), "\x84");
}

}  // namespace
