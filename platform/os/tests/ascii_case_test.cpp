// Case of keys and names: the same answers under a Turkish LC_CTYPE as under C.
#include "platform/os/ascii_case.h"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "testing/desktop/private_locale.h"

namespace {

const char* const kLocales[] = {"C.UTF-8", "tr_TR.UTF-8"};

TEST(AsciiCase, LowersAndRaisesOnlyAsciiLetters) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  const Case kCases[] = {
      {"VISIBLE=TRUE", "visible=true", "VISIBLE=TRUE"},
      {"BigLine", "bigline", "BIGLINE"},
      {"image/PNG; charset=iso-8859-1", "image/png; charset=iso-8859-1", "IMAGE/PNG; CHARSET=ISO-8859-1"},
      {"0xAbCdEf@[`{", "0xabcdef@[`{", "0XABCDEF@[`{"},  // the neighbours of the letters stay
      {"\xC3\x84nderung \xC4\xB0z \xC4\xB1", "\xC3\x84nderung \xC4\xB0z \xC4\xB1",
       "\xC3\x84NDERUNG \xC4\xB0Z \xC4\xB1"},  // UTF-8 letters pass whole
      {"", "", ""},
  };
  for (const char* locale : kLocales) {
    qem::testing::ProcessLocale process(locale);
    ASSERT_TRUE(process.Active()) << locale;
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.text) + " under " + locale);
      EXPECT_EQ(platform::LowerAsciiText(c.text), c.lower);
      EXPECT_EQ(platform::UpperAsciiText(c.text), c.upper);
    }
    EXPECT_EQ(platform::LowerAscii('I'), 'i') << locale;
    EXPECT_EQ(platform::UpperAscii('i'), 'I') << locale;
    EXPECT_EQ(platform::LowerAsciiText(u"ProgID.\u0130\u00C4"), u"progid.\u0130\u00C4") << locale;
  }
}

TEST(AsciiCase, ComparesKeysWithoutTheLocale) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // of CompareNoCase: -1, 0, 1
  };
  const Case kCases[] = {
      {"VISIBLE", "visible", 0},       {"Content-Type", "content-type", 0},
      {"BIGLINE", "bigline", 0},       {"", "", 0},
      {"a", "B", -1},                  {"b", "A", 1},
      {"tmp", "tmpx", -1},             {"TMPX", "tmp", 1},
      {"_", "a", -1},                  // '_' sorts before the lowered letters, as in C
      {"\xC3\x84", "\xC3\xA4", -1},    // U+00C4 and U+00E4 are different keys here
      {"I", "\xC4\xB1", -1},           // no dotless i for an I
  };
  for (const char* locale : kLocales) {
    qem::testing::ProcessLocale process(locale);
    ASSERT_TRUE(process.Active()) << locale;
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.a) + " / " + c.b + " under " + locale);
      const int order = platform::CompareNoCase(c.a, c.b);
      EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
      EXPECT_EQ(platform::EqualsNoCase(c.a, c.b), c.order == 0);
    }
    EXPECT_TRUE(platform::EqualsNoCase(u"TRUE", u"true"));
    EXPECT_FALSE(platform::EqualsNoCase(u"TRUE", u"tru"));
    EXPECT_FALSE(platform::EqualsNoCase(u"\u0130", u"i"));
  }
}

TEST(AsciiCase, PrefixesAndSuffixes) {
  qem::testing::ProcessLocale turkish("tr_TR.UTF-8");
  ASSERT_TRUE(turkish.Active());
  // The locale's own calls miss these (else this test would not show the fault it guards).
  EXPECT_NE(std::tolower('I'), 'i');
  EXPECT_TRUE(platform::StartsWithNoCase("SCM Microsystems Inc. SCR 3310", "scm micro"));
  EXPECT_TRUE(platform::StartsWithNoCase("HTTP/1.1 200", "http/"));
  EXPECT_TRUE(platform::StartsWithNoCase("anything", ""));
  EXPECT_FALSE(platform::StartsWithNoCase("HTT", "http"));
  EXPECT_TRUE(platform::EndsWithNoCase("SIGNED.PDF", ".pdf"));
  EXPECT_TRUE(platform::EndsWithNoCase("report.XmL", ".xml"));
  EXPECT_FALSE(platform::EndsWithNoCase("pdf", ".pdf"));
  EXPECT_FALSE(platform::EndsWithNoCase("file.pdfx", ".pdf"));
  // A view is compared to its end only.
  const std::string text = "VISIBLE=TRUE";
  EXPECT_TRUE(platform::EqualsNoCase(std::string_view(text).substr(0, 7), "visible"));
}

}  // namespace
