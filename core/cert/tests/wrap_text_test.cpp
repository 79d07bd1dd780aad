// Tests of the wrapping of long detail texts.
#include "core/cert/wrap_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests pass short and long texts through CqemWrapText and compare the complete result byte
// for byte. Repeat builds the long inputs, so that line and text lengths sit exactly on a limit or
// one past it. The table covers breaking, line ends, conversion and cutting, and the two tests
// after it cover one long unbroken text and a string that only views foreign memory.
std::string Repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(WrapText, CutsConvertsAndBreaksLines) {
  const std::string a59 = Repeat("a", 59);
  // 59 characters but 118 bytes, so a limit counted in bytes would break this line too early.
  const std::string umlauts59 = Repeat("\xC3\xA4", 59);
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The long rows use lines of 58 characters, which need no break, so only the cut shows: 69 * 59
  // = 4071 bytes and 25 more make 4096. In the last row 2047 * 2 + 1 = 4095 bytes precede the
  // umlaut, so its first byte is kept, its second is lost, and the half becomes U+FFFD. The
  // literal after \xFF is split because "b" would otherwise be read as another hex digit.
  const Case kCases[] = {
      {"empty", "", ""},
      {"short line", "abc", "abc"},
      {"59 characters stay one line", a59, a59},
      {"the 60th character starts a line", a59 + "b", a59 + "\r\nb"},
      {"118 characters are two lines", a59 + a59, a59 + "\r\n" + a59},
      {"119 characters are three lines", a59 + a59 + "c", a59 + "\r\n" + a59 + "\r\nc"},
      {"60 characters, then a line end", a59 + "b\n", a59 + "\r\nb\r\n"},
      {"a line end restarts the count", a59 + "\r\n" + a59, a59 + "\r\n" + a59},
      {"LF becomes CR LF", "a\nb", "a\r\nb"},
      {"a single CR becomes CR LF", "a\rb", "a\r\nb"},
      {"CR CR LF is two line ends", "a\r\r\nb", "a\r\n\r\nb"},
      {"characters, not bytes", umlauts59 + "\xC3\xB6", umlauts59 + "\r\n\xC3\xB6"},
      {"invalid UTF-8 becomes U+FFFD",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"4096 bytes are kept whole",
       Repeat(Repeat("x", 58) + "\n", 69) + Repeat("x", 4096 - 59 * 69),
       Repeat(Repeat("x", 58) + "\r\n", 69) + Repeat("x", 4096 - 59 * 69)},
      {"4097 bytes are cut and marked",
       Repeat(Repeat("x", 58) + "\n", 69) + Repeat("x", 4097 - 59 * 69),
       Repeat(Repeat("x", 58) + "\r\n", 69) + Repeat("x", 4096 - 59 * 69) + "\r\n...\r\n"},
      {"a cut inside a character", Repeat("x\n", 2047) + "x\xC3\xA4",
       Repeat("x\r\n", 2047) + "x\xEF\xBF\xBD\r\n...\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemString text;
    ASSERT_EQ(text.SetBytes(c.in.data(), static_cast<DWORD>(c.in.size())), 1u);
    EXPECT_EQ(CqemWrapText(text), QEM_S_OK);
    EXPECT_EQ(std::string(text.GetText(), text.GetLength()), c.out);
  }
}

TEST(WrapText, PolicyTextOf5000Bytes) {
  const std::string policy = Repeat("p", 5000);
  CqemString text(policy.c_str());
  ASSERT_EQ(CqemWrapText(text), QEM_S_OK);
  const std::string out(text.GetText(), text.GetLength());
  // 4096 = 69 * 59 + 25: 69 full lines, a last line of 25, then the marker.
  EXPECT_EQ(out, Repeat(Repeat("p", 59) + "\r\n", 69) + Repeat("p", 25) + "\r\n...\r\n");
}

TEST(WrapText, AViewIsNotWrittenThrough) {
  const std::string source = Repeat("v", 61);
  CqemString text;
  // The view refers to the bytes of source, which has to outlive it.
  text.SetView(source.data(), static_cast<DWORD>(source.size()));
  ASSERT_EQ(CqemWrapText(text), QEM_S_OK);
  // The wrapped text has four characters more than nothing but the two of one line end added, so
  // it needs storage of its own.
  EXPECT_FALSE(text.IsView());
  EXPECT_EQ(std::string(text.GetText(), text.GetLength()), Repeat("v", 59) + "\r\nvv");
  EXPECT_EQ(source, Repeat("v", 61));
}

}  // namespace
