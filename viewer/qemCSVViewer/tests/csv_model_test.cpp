// The table viewer's model on text-extraction files written here: fields, the axis swap, number
// clean-up, pages built one call at a time in reading order, fonts and their selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "viewer/qemCSVViewer/csv_model.h"

namespace {

// Loads bytes into model; the pages stored per LoadNextPage call.
std::vector<int> LoadAll(CqemCSV& model, const std::string& bytes) {
  const std::string path = qem::testing::FreshTempPath("table.csv").string();
  qem::testing::WriteWholeFile(path, bytes);
  EXPECT_TRUE(model.Init(path));
  std::vector<int> perCall;
  std::int64_t pos = 0;
  // The limit of 100 calls ends the loop even if the loader keeps asking for more. The call that
  // stores the last page has to return false itself: three pages give {1, 1, 1}, and one more call
  // would add a 0.
  for (int guard = 0; guard < 100; ++guard) {
    const int before = model.PageCount();
    const bool more = model.LoadNextPage(pos);
    perCall.push_back(model.PageCount() - before);
    if (!more) break;
  }
  return perCall;
}

TEST(TableModelLine, FieldsSwapAndNumbers) {
  CqemCSVItem item;
  const std::string line = R"(1, 100.50, 200.00, 40.00, "Arial", 12.00, 4, "Test")";
  ASSERT_TRUE(CqemCSV::ParseLine(line, false, item));
  // Coordinates lose their fraction, 100.50 becoming 100, while width and font size are compared
  // as floats.
  EXPECT_EQ(item.page, 1);
  EXPECT_EQ(item.x, 100);
  EXPECT_EQ(item.y, 200);
  EXPECT_FLOAT_EQ(item.width, 40.0f);
  EXPECT_EQ(item.font, "Arial");
  EXPECT_FLOAT_EQ(item.fontSize, 12.0f);
  EXPECT_EQ(item.length, 4);
  EXPECT_EQ(item.text, "Test");
  // The same item is filled again, so the swapped values must replace the earlier 100 and 200.
  ASSERT_TRUE(CqemCSV::ParseLine(line, true, item));
  EXPECT_EQ(item.x, 200);
  EXPECT_EQ(item.y, 100);

  // Letters around a digit are ignored, so "x1y" reads as 1. A font size of -2.7 comes out as 2,
  // without sign or fraction, although a positive 12.50 keeps its fraction.
  ASSERT_TRUE(CqemCSV::ParseLine(R"(1, x1y, 5, 3, "F", -2.7, 1, "a")", false, item));
  EXPECT_EQ(item.x, 1);
  EXPECT_FLOAT_EQ(item.fontSize, 2.0f);
  // The length field says 5, which would cover ab"cd, but the inner quote wins and the text stops
  // after two characters.
  ASSERT_TRUE(CqemCSV::ParseLine(R"(1, 0, 0, 9, "F", 10, 5, "ab"cd")", false, item));
  EXPECT_EQ(item.text, "ab") << "a quote ends the text";

  // Refused are an empty line, lines that end after three or five fields, and six-field lines
  // whose page or third field is empty.
  struct {
    const char* line;
  } const notRuns[] = {{""}, {"1, 2, 3"}, {R"(1, 2, 3, 4, "F")"}, {R"(,2, 3, 4, "F", 10)"}, {R"(1, 2,, 4, "F", 10)"}};
  for (const auto& c : notRuns) EXPECT_FALSE(CqemCSV::ParseLine(c.line, false, item)) << c.line;
  // Input without a number gives 0 and no error, so a caller cannot tell it from a real 0. A
  // leading blank and a trailing unit do no harm, and the sign is kept.
  EXPECT_DOUBLE_EQ(CqemCSV::ParseNumber("abc"), 0.0);
  EXPECT_DOUBLE_EQ(CqemCSV::ParseNumber(" -12.5pt"), -12.5);
}

// The producer writes points whatever the locale; the user's German locale reads them as the C
// locale does.
TEST(TableModelLine, NumbersReadTheSameUnderEveryLocale) {
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    const qem::testing::ProcessLocale locale(name);
    // Stops here if the locale is not active, as the German pass would otherwise succeed without
    // having tested a decimal comma.
    ASSERT_TRUE(locale.Active()) << "no such locale and localedef could not make one";
    CqemCSVItem item;
    ASSERT_TRUE(CqemCSV::ParseLine(R"(1, 100.75, 200.50, 40.25, "Arial", 12.50, 4, "Test")", false, item));
    EXPECT_EQ(item.x, 100);
    // A parser that expected the German comma would stop at the point and give 40. The x above is
    // cut to 100 either way, so the fractions here are what reveal a locale-dependent reading.
    EXPECT_FLOAT_EQ(item.width, 40.25f);
    EXPECT_FLOAT_EQ(item.fontSize, 12.5f);
    EXPECT_DOUBLE_EQ(CqemCSV::ParseNumber(" -12.5pt"), -12.5);
    EXPECT_DOUBLE_EQ(CqemCSV::ParseNumber("0.25"), 0.25);
  }
}

TEST(TableModelLoad, PagesOneCallAtATimeInReadingOrder) {
  CqemCSV model;
  // Page number 1 returns after page 2 and must open a third page: a change of number starts a
  // page, and equal numbers further apart are not merged. The blank line adds no run.
  const std::string bytes =
      "1, 50, 700, 10, \"A\", 12, 1, \"second\"\r\n"
      "1, 10, 700, 10, \"B\", 12, 1, \"first\"\r\n"
      "1, 10, 700, 10, \"A\", 12, 1, \"first too\"\r\n"
      "2, 10, 100, 10, \"C\", 9, 1, \"page two\"\r\n"
      "\r\n"
      "1, 10, 10, 10, \"A\", 12, 1, \"page three\"";  // no line break at the end
  EXPECT_EQ(LoadAll(model, bytes), (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(model.PageCount(), 3);
  EXPECT_TRUE(model.IsComplete());
  EXPECT_EQ(model.PagesDone(), 3);
  const auto& first = model.Pages()[0].items;
  ASSERT_EQ(first.size(), 3u);
  // All three runs have y 700, so x decides: the two at 10 come before the one at 50, which stands
  // first in the file.
  EXPECT_EQ(first[0].text, "first");
  EXPECT_EQ(first[1].text, "first too") << "equal keys keep the file's order";
  EXPECT_EQ(first[2].text, "second");
  EXPECT_EQ(model.Pages()[0].maxY, 700);
  EXPECT_EQ(model.Pages()[2].items.at(0).text, "page three");
  EXPECT_EQ(model.GetPageFonts(1), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(model.GetPageFonts(2), (std::vector<std::string>{"C"}));
  // Pages count from 1 here, and 0 asks for the fonts of all pages together.
  EXPECT_EQ(model.GetPageFonts(0), (std::vector<std::string>{"A", "B", "C"}));
  // No selection has been set yet, and a loaded font then counts as selected.
  EXPECT_TRUE(model.IsFontSelected("C"));
  model.SetSelectedFonts({"A"});
  EXPECT_FALSE(model.IsFontSelected("B"));
  EXPECT_FALSE(model.IsFontSelected("a")) << "names compare exactly";
  model.Release();
  EXPECT_EQ(model.PageCount(), 0);
  EXPECT_FALSE(model.IsComplete());
  // Release drops the pages and the completed state but keeps the names A, B and C.
  EXPECT_EQ(model.Fonts().size(), 3u);
}

TEST(TableModelLoad, OneLineTruncatedAndUnreadableData) {
  CqemCSV model;
  EXPECT_EQ(LoadAll(model, "1, 1, 2, 3, \"F\", 10, 1, \"x\""), (std::vector<int>{1}));
  EXPECT_EQ(model.Pages().at(0).items.size(), 1u);
  // Cut in the middle of a line: the complete pages and the runs that can be read.
  EXPECT_EQ(LoadAll(model, "1, 1, 2, 3, \"F\", 10, 1, \"x\"\r\n2, 1, 2, 3, \"F\", 10, 1, \"y\"\r\n2, 5"),
            (std::vector<int>{1, 1}));
  // The fragment "2, 5" is skipped, and page 2 is still stored with its one readable run.
  EXPECT_TRUE(model.IsComplete());
  // Nothing but lines that are no runs: complete at once, without pages.
  EXPECT_EQ(LoadAll(model, "kein\r\nTabelleninhalt\r\n"), (std::vector<int>{0}));
  EXPECT_TRUE(model.IsComplete());
  // The same model held two pages before this load, so the 0 also shows that Init discards earlier
  // pages.
  EXPECT_EQ(model.PageCount(), 0);

  const std::string empty = qem::testing::FreshTempPath("empty.csv").string();
  qem::testing::WriteWholeFile(empty, "");
  // Init itself refuses an empty file, an empty path and a missing file, whereas a file with
  // unusable lines, as above, is accepted and just yields no pages.
  EXPECT_FALSE(model.Init(empty));
  EXPECT_FALSE(model.Init(""));
  EXPECT_FALSE(model.Init(qem::testing::FreshTempPath("missing.csv").string()));
}

TEST(TableModelLoad, SwapAppliesToTheNextParse) {
  CqemCSV model;
  model.SetSwap(true);
  LoadAll(model, "1, 30, 70, 3, \"F\", 10, 1, \"x\"\n");
  // Switching back after the load leaves the stored run as parsed: 30, 70 in the file stays x 70,
  // y 30.
  model.SetSwap(false);
  ASSERT_EQ(model.PageCount(), 1);
  EXPECT_EQ(model.Pages()[0].items[0].x, 70);
  EXPECT_EQ(model.Pages()[0].items[0].y, 30);
}

}  // namespace

namespace {

TEST(TableModelLoad, AStopFlagEndsTheCallInsideAPage) {
  CqemCSV model;
  const std::string path = qem::testing::FreshTempPath("stop.csv").string();
  qem::testing::WriteWholeFile(path, "1, 1, 2, 3, \"F\", 10, 1, \"x\"\r\n1, 1, 9, 3, \"F\", 10, 1, \"y\"\r\n");
  ASSERT_TRUE(model.Init(path));
  // Set before the call, so the loader meets the stop request before it can finish page 1, to
  // which both lines belong.
  const std::atomic<bool> stop = true;
  std::int64_t pos = 0;
  EXPECT_FALSE(model.LoadNextPage(pos, &stop));
  // LoadNextPage returns false both at the end of the data and when stopped; IsComplete tells the
  // two apart.
  EXPECT_FALSE(model.IsComplete());
  EXPECT_EQ(model.PageCount(), 0);
}

}  // namespace
