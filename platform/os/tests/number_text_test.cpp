// Number texts for data: the same bytes under a German LC_NUMERIC as under C.
#include "platform/os/number_text.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "testing/desktop/private_locale.h"

namespace {

// Formats and parses numbers while the process runs under a chosen locale and compares the results
// with fixed texts and values. Each table row carries its formatter as a function pointer, so the
// fixed and the general form go through one loop, once for each locale. The reading tests keep a
// German locale active for their whole body, because its decimal character is a comma and a parser
// that follows the locale would answer differently.
struct WriteCase {
  const char* name;
  std::string (*write)(double, int);
  double value;
  // Decimals after the point for FormatFixed, significant digits for FormatGeneral: 12.34 with 3
  // gives 12.340, while 694.0 with 6 gives just 694.
  int digits;
  const char* expected;
};

const WriteCase kWrites[] = {
    {"price", platform::FormatFixed, 282.09, 2, "282.09"},
    {"no decimals, rounds", platform::FormatFixed, 2.5001, 0, "3"},
    {"negative rect", platform::FormatFixed, -161.57, 2, "-161.57"},
    {"unit price", platform::FormatFixed, 12.34, 3, "12.340"},
    {"general", platform::FormatGeneral, 8.9851, 6, "8.9851"},
    {"general drops zeros", platform::FormatGeneral, 694.0, 6, "694"},
    {"general exponent", platform::FormatGeneral, 1.5e-7, 6, "1.5e-07"},
    {"general precision", platform::FormatGeneral, 2.0 / 3.0, 3, "0.667"},
};

TEST(NumberText, WritesAPointUnderEveryLocale) {
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
    qem::testing::ProcessLocale process(locale);
    // Stops the test if the locale could not be set, since the German pass would then prove
    // nothing.
    ASSERT_TRUE(process.Active()) << locale;
    for (const auto& c : kWrites) {
      SCOPED_TRACE(std::string(c.name) + " under " + locale);
      EXPECT_EQ(c.write(c.value, c.digits), c.expected);
    }
  }
  EXPECT_EQ(platform::FormatShortest(0.1), "0.1");
  EXPECT_EQ(platform::FormatShortest(12.0), "12");
}

TEST(NumberText, ReadsLikeStrtodInTheCLocale) {
  qem::testing::ProcessLocale german("de_DE.UTF-8");  // strtod would stop at the point
  ASSERT_TRUE(german.Active());
  struct Case {
    const char* text;
    double value;
    std::ptrdiff_t used;  // characters read; 0: no number
  };
  // A comma ends the number, so "12,34" reads 12 and uses 2 characters. Hexadecimal is not read,
  // so "0x10" stops after its zero. A value out of range still uses its whole text: "1e999" gives
  // HUGE_VAL and 5.
  const Case kCases[] = {
      {"1.7", 1.7, 3},          {"  -12.34 rest", -12.34, 8}, {"+5.5", 5.5, 4},
      {"12,34", 12.0, 2},       {"2.0]", 2.0, 3},             {".5", 0.5, 2},
      {"1e3", 1000.0, 3},       {"", 0.0, 0},                 {"abc", 0.0, 0},
      {"-", 0.0, 0},            {"+-1", 0.0, 0},              {"0x10", 0.0, 1},
      {"1e999", HUGE_VAL, 5},   {"1e-999", 0.0, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    EXPECT_EQ(platform::ParseNumberPrefix(c.text, &end), c.value);
    EXPECT_EQ(end - c.text, c.used);
  }
  // A null text reads as 0, and the end pointer may be left out.
  EXPECT_EQ(platform::ParseNumberPrefix(nullptr), 0.0);
}

TEST(NumberText, AWholeNumberOrNothing) {
  qem::testing::ProcessLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.Active());
  // Blanks on either side are accepted; anything else left over gives no value, so "72,45" is
  // refused here although a prefix read would take the 72.
  EXPECT_EQ(platform::ParseNumber(" 72.45 "), 72.45);
  EXPECT_EQ(platform::ParseNumber("-0.5"), -0.5);
  for (const char* bad : {"", " ", "72,45", "72.45 EUR", "1.2.3", "--1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(platform::ParseNumber(bad).has_value());
  }
  // A view is read to its end only, not to a NUL.
  const std::string text = "3.25xyz";
  // The view covers "3.25" with "xyz" right behind it in memory; reading on to the NUL would find
  // the extra letters and refuse the text.
  EXPECT_EQ(platform::ParseNumber(std::string_view(text).substr(0, 4)), 3.25);
}

}  // namespace
