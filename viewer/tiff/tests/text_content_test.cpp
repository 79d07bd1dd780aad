// CTextContent: the byte classes and flags, line splitting, wrapping and the OEM conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/files.h"
#include "viewer/tiff/text_content.h"

namespace {

// Feeds short byte strings and temporary files to CTextContent and compares flags, warnings,
// display lines and special character positions. AnalysedText stops after the analysis, which is
// enough for flags and warnings; DisplayLines goes on through WrapLines, after which GetLine
// returns the pieces as displayed. Bytes outside ASCII are written as hex escapes, so the
// expectations don't depend on the encoding of the source.
CTextContent AnalysedText(const std::string& bytes) {
  CTextContent content;
  content.AnalyseMemory(bytes.data(), bytes.size());
  return content;
}

std::vector<std::string> DisplayLines(const std::string& bytes, bool wide = false) {
  CTextContent content;
  // The width is chosen before the analysis. The wrapping test relies on it: 100 characters stay
  // one line when wide, while 85 are cut when not.
  content.Reset(wide);
  content.AnalyseMemory(bytes.data(), bytes.size());
  content.WrapLines();
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < content.GetLineCount(); ++i) lines.push_back(content.GetLine(i));
  return lines;
}

TEST(TextContent, FlagsByByteClass) {
  struct Case {
    const char* what;
    std::string bytes;
    DWORD flags;  // all 32 bits
  };
  const std::string hundred(100, 'a');
  // The two cases with ten bytes enclose a limit: two 0xB0 still count as special characters in a
  // text, three make it kFewTextBytes. The literal with \x01 is split because a hex escape takes
  // every hex digit that follows, and "def" would become part of it.
  const std::vector<Case> cases = {
      {"plain text", "Hello\r\nWorld\n", 0},
      {"a trailing NUL", hundred + std::string(1, '\0'), CTextContent::kSpecialCharacters},
      {"one NUL inside", std::string(50, 'a') + std::string(1, '\0') + std::string(50, 'a'),
       CTextContent::kSpecialCharacters},
      {"two NULs before text", std::string(2, '\0') + hundred, CTextContent::kBinary},
      {"a control character", "abc\x01" "def", CTextContent::kBinary},
      {"two 0xB0 in ten bytes", "abcdefgh\xB0\xB0", CTextContent::kSpecialCharacters},
      {"three 0xB0 in ten bytes", "abcdefg\xB0\xB0\xB0", CTextContent::kFewTextBytes},
      {"DOS and Windows umlauts", "a\x84 b\xE4", CTextContent::kMixedUmlauts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CTextContent content = AnalysedText(c.bytes);
    // One expected value serves three checks: GetFlags returns just the bits inside kTextMask, the
    // bits outside it show up as HasWarning, and IsText holds when no bit inside the mask is set.
    EXPECT_EQ(content.GetFlags(), c.flags & CTextContent::kTextMask);
    EXPECT_EQ(content.HasWarning(), (c.flags & ~CTextContent::kTextMask) != 0);
    EXPECT_EQ(content.IsText(), (c.flags & CTextContent::kTextMask) == 0);
  }
}

TEST(TextContent, WarningTextsByFlag) {
  // Returns the id as text, so the result tells which message was chosen; without a warning the
  // text is empty.
  const auto load = [](UINT id) { return "text " + std::to_string(id); };
  EXPECT_EQ(AnalysedText("a\x84 b\xE4").GetWarningText(load), "text 1121");
  EXPECT_EQ(AnalysedText("abcdefgh\xB0\xB0").GetWarningText(load), "text 1120");
  EXPECT_EQ(AnalysedText("plain").GetWarningText(load), "");
}

TEST(TextContent, LinesSplitAtEveryLineEnd) {
  using Lines = std::vector<std::string>;
  // Tabs fill up to the next multiple of four columns: after "a" in column 0 three blanks lead to
  // column 4, at the start of a line it takes four.
  EXPECT_EQ(DisplayLines("a\tb"), (Lines{"a   b"}));
  EXPECT_EQ(DisplayLines("\tb"), (Lines{"    b"}));
  EXPECT_EQ(DisplayLines("x\r\ny"), (Lines{"x", "y"}));
  EXPECT_EQ(DisplayLines("x\ny"), (Lines{"x", "y"}));
  EXPECT_EQ(DisplayLines("x\ry"), (Lines{"x", "y"}));
  // The first CR ends "x" by itself, and the CR LF after it is one line end, which leaves one
  // empty line between.
  EXPECT_EQ(DisplayLines("x\r\r\ny"), (Lines{"x", "", "y"}));
  // DEL is spelled out as its hex code, so one byte takes six characters of the displayed line.
  EXPECT_EQ(DisplayLines(std::string("ab\x7F", 3)), (Lines{"ab<0x7f>"}));
}

TEST(TextContent, WrapsAtABreakOrTheWidth) {
  const std::string eighty(80, 'x');
  // A blank right behind the full width stays with its line, so this is one piece of 81 characters
  // and no second line with just the blank.
  EXPECT_EQ(DisplayLines(eighty + " "), std::vector<std::string>{eighty + " "});
  // Without any break the cut falls at the width: 85 gives 80 and 5.
  const auto cut = DisplayLines(std::string(85, 'y'));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].size(), 80u);
  EXPECT_EQ(cut[1].size(), 5u);
  // A break within the last 20 characters before the width ends the piece after it.
  const auto broken = DisplayLines(std::string(70, 'a') + "," + std::string(20, 'b'));
  // Of the 91 characters the comma is number 71, so the pieces have 71 and 20 characters instead
  // of 80 and 11.
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0], std::string(70, 'a') + ",");
  EXPECT_EQ(DisplayLines(std::string(100, 'z'), true).size(), 1u) << "135 wide";
}

TEST(TextContent, DosUmlautsAloneAreConvertedToWindows) {
  // 0x81 and 0x84 are ü and ä in the DOS code page, 0xFC and 0xE4 the same letters in the Windows
  // one.
  EXPECT_EQ(DisplayLines("M\x81nchen \x84"), std::vector<std::string>{"M\xFCnchen \xE4"});
  // With Windows umlauts present nothing is converted.
  EXPECT_EQ(DisplayLines("\x84\xE4"), std::vector<std::string>{"\x84\xE4"});
}

// UTF-8, with or without its mark, is text as it stands: no warning, no code-page conversion,
// lines wrapped by characters; bytes that break UTF-8 are the code page's as before.
TEST(TextContent, Utf8IsToldFromTheCodePage) {
  // Mixes two-byte letters with a three-byte dash. The literal is split after \x9F because the "e"
  // that follows is a hex digit and would be read into the escape.
  const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 \xC3\xA4\xC3\xB6\xC3\xBC";
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
    bool warning;
  };
  // One bad byte decides for the whole content: the case with a lone 0xB6 also holds the valid
  // pair C3 B6 and still isn't UTF-8. The last case shows that pure ASCII without a mark isn't
  // reported as UTF-8 either.
  const std::vector<Case> cases = {
      {"without a mark", greeting + "\n", true, false},
      {"with its mark", "\xEF\xBB\xBF" + greeting + "\n", true, false},
      {"a mark and plain ASCII", "\xEF\xBB\xBFplain\n", true, false},
      {"Windows umlauts", "K\xF6ln \xE4\n", false, false},
      {"a lead byte without its continuation", "K\xC3ln\n", false, true},
      {"a continuation byte alone", "Koeln mit \xB6 und \xC3\xB6 darin\n", false, true},
      {"plain ASCII", "plain\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CTextContent content = AnalysedText(c.bytes);
    EXPECT_TRUE(content.IsText());
    EXPECT_EQ(content.IsUtf8(), c.utf8);
    EXPECT_EQ(content.HasWarning(), c.warning);
  }
  EXPECT_EQ(DisplayLines(greeting), std::vector<std::string>{greeting});
  EXPECT_EQ(DisplayLines("\xEF\xBB\xBF" + greeting), std::vector<std::string>{greeting}) << "the mark is no text";
  // 85 two-byte letters: cut after 80 letters (160 bytes), never inside a letter.
  std::string letters;
  // 85 letters make 170 bytes, so a width counted in bytes would cut after 40 letters; counted in
  // characters it gives 160 and 10 bytes.
  for (int i = 0; i < 85; ++i) letters += "\xC3\xA4";
  const auto cut = DisplayLines(letters);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].size(), 160u);
  EXPECT_EQ(cut[1].size(), 10u);
  // From a file the mark is skipped too.
  const std::string path = qem::testing::TempPath("utf8.txt");
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(("\xEF\xBB\xBF" + greeting + "\nzweite Zeile\n").c_str(), file);
    // Closing flushes the buffered text; AnalyseFile opens the path again and could otherwise find
    // an empty file.
    std::fclose(file);
  }
  CTextContent content;
  ASSERT_TRUE(content.AnalyseFile(path));
  content.WrapLines();
  EXPECT_TRUE(content.IsUtf8());
  EXPECT_FALSE(content.HasWarning());
  ASSERT_EQ(content.GetLineCount(), 2u);
  EXPECT_EQ(content.GetLine(0), greeting);
}

TEST(TextContent, FileSkipsAByteOrderMarkOnlyAtItsStart) {
  const std::string path = qem::testing::TempPath("bom.txt");
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The same kind of mark stands at the start of the file and at the start of the second line;
    // the first has to vanish, the second has to stay in the text.
    std::fputs("\xFF\xFEhi there, a longer line\n\xFE\xFFthere", file);
    std::fclose(file);
  }
  CTextContent content;
  ASSERT_TRUE(content.AnalyseFile(path));
  content.WrapLines();
  // 0xFF and 0xFE are special characters, so the file is text with a warning.
  EXPECT_TRUE(content.IsText());
  ASSERT_EQ(content.GetLineCount(), 2u);
  EXPECT_EQ(content.GetLine(0), "hi there, a longer line");
  EXPECT_EQ(content.GetLine(1), "\xFE\xFFthere");
  EXPECT_FALSE(content.AnalyseFile(qem::testing::TempPath("missing.txt")));
}

}  // namespace

namespace {

TEST(TextContent, SpecialCharactersWithPositionsAndContext) {
  CTextContent content;
  const std::string bytes = "first line\nab\xB0" "cd\xB0\nplain\n\xB0";
  content.AnalyseMemory(bytes.data(), bytes.size());
  // The position text comes from message 1125, with %1 for the line and %2 for the column; further
  // hits in the same line add just their column.
  content.WrapLines([](UINT id) { return id == 1125 ? std::string("line %1 column %2") : std::string(); });
  // Index -1 asks for the number of kinds, and the kinds themselves count from 1. Indexes 0 and 2
  // are therefore outside and give 0, a blank or an empty text, while SpecialChars() is a plain
  // list from 0.
  ASSERT_EQ(content.GetCharOccurrences(-1), 1u) << "one kind of special character";
  EXPECT_EQ(content.GetCharOccurrences(1), 3u);
  EXPECT_EQ(content.GetCharOccurrences(0), 0u);
  EXPECT_EQ(content.GetChar(1), '\xB0');
  EXPECT_EQ(content.GetChar(2), ' ');
  EXPECT_EQ(content.SpecialChars()[0].positions, "line 2 column 3, 6\r\nline 4 column 1");
  // The context repeats the text lines with CR LF whatever their original line end, then a ruler
  // and the list of positions.
  EXPECT_EQ(content.GetCharContext(1),
            "first line\r\nab\xB0" "cd\xB0\r\nplain\r\n--------------------------------\r\n"
            "line 2 column 3, 6\r\nline 4 column 1");
  EXPECT_EQ(content.GetCharContext(2), "");
}

}  // namespace
