// Text conversions: UTF-8/UTF-16, single-byte pages checked against glibc's iconv, buffer rules.
#include "platform/os/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/last_error.h"

namespace {

std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n =
      MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(
        MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n),
        n);
  }
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& wide, DWORD flags = 0,
                    const char* defaultChar = nullptr, BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, defaultChar, usedDefault);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                                  n, defaultChar, usedDefault),
              n);
  }
  return out;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(Text, Utf8AndUtf16RoundTrip) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case kCases[] = {
      {"empty", "", u""},
      {"ascii", "Quillbox 4.0", u"Quillbox 4.0"},
      {"two-byte", "\xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F \xDF\xBF",
       u"\u00E4\u00F6\u00FC \u00DF \u07FF"},
      {"three-byte", "\xE2\x82\xAC \xE0\xA0\x80 \xEF\xBF\xBF", u"\u20AC \u0800 \uFFFF"},
      {"four-byte G clef", "\xF0\x9D\x84\x9E", u"\xD834\xDD1E"},
      {"four-byte emoji", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
      {"last code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.utf8);
    if (c.utf8.empty()) continue;  // a zero length is a parameter error for the Win32 forms
    for (const UINT cp : {CP_UTF8, CP_ACP, CP_OEMCP}) {
      EXPECT_EQ(ToWide(cp, c.utf8, MB_ERR_INVALID_CHARS), c.utf16);
      BOOL used = TRUE;
      EXPECT_EQ(ToBytes(cp, c.utf16, WC_ERR_INVALID_CHARS, nullptr, &used), c.utf8);
      EXPECT_FALSE(used);
    }
  }
}

// The one UTF-8 encoder the platform and the core share, at each length's first and last point.
TEST(Text, EncodeUtf8WritesEachLengthsBoundaries) {
  struct Case {
    char32_t cp;
    std::string_view utf8;
  };
  const Case kCases[] = {
      {0x0, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    char bytes[4] = {};
    const std::size_t count = platform::EncodeUtf8(c.cp, bytes);
    EXPECT_EQ(std::string_view(bytes, count), c.utf8);
  }
}

TEST(Text, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string lenient;
  };
  const Case kCases[] = {
      {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"overlong two-byte", "\xC1\xBF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded low surrogate", "x\xED\xBF\xBFy", u"x\uFFFD\uFFFD\uFFFDy"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead F5", "\xF5\x80", u"\uFFFD\uFFFD"},
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"byte FF", "\xFF", u"\uFFFD"},
      {"truncated euro", "\xE2\x82Z", u"\uFFFDZ"},
      {"truncated emoji at end", "ok\xF0\x9F\x98", u"ok\uFFFD"},
      {"lead then lead", "\xC3\xC3\xA4", u"\uFFFD\u00E4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWide(CP_UTF8, c.utf8), c.lenient);
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.lenient);
    WCHAR buffer[16];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(),
                                  static_cast<int>(c.utf8.size()), buffer, 16),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(),
                                  static_cast<int>(c.utf8.size()), nullptr, 0),
              0);
  }
}

TEST(Text, LoneSurrogatesToUtf8) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string lenient;
  };
  const Case kCases[] = {
      {"high alone", u"\xD800", "\xEF\xBF\xBD"},
      {"low alone", u"\xDC00z", "\xEF\xBF\xBDz"},
      {"high before pair", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BOOL used = FALSE;
    EXPECT_EQ(ToBytes(CP_UTF8, c.utf16, 0, nullptr, &used), c.lenient);
    EXPECT_TRUE(used);
    EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.lenient);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.utf16.data(),
                                  static_cast<int>(c.utf16.size()), nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(Text, SizeQueriesTerminatorsAndSmallBuffers) {
  // a, ä, €, U+1F600: 1+1+1+2 UTF-16 units, 1+2+3+4 bytes.
  const char* utf8 = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  const char16_t* utf16 = u"a\u00E4\u20AC\xD83D\xDE00";

  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 6);  // with the NUL
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 10, nullptr, 0), 5);  // counted: no NUL
  WCHAR wide[6];
  std::fill(std::begin(wide), std::end(wide), u'#');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 6), 6);
  EXPECT_EQ(std::u16string(wide, 6), std::u16string(utf16, 6));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A surrogate pair that does not fit whole still fails.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 10, wide, 4), 0);

  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr), 11);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, utf16, 5, nullptr, 0, nullptr, nullptr), 10);
  char bytes[11];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, utf16, -1, bytes, 11, nullptr, nullptr), 11);
  EXPECT_STREQ(bytes, utf8);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, utf16, -1, bytes, 10, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(1252, 0, utf16, 3, bytes, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  EXPECT_EQ(lstrlenA(utf8), 10);
  EXPECT_EQ(lstrlenW(utf16), 5);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

TEST(Text, RejectsBadArguments) {
  WCHAR wide[8];
  char bytes[8];
  auto mb = [&](UINT cp, DWORD flags, const char* s, int n, LPWSTR out, int cap) {
    return [=] { return MultiByteToWideChar(cp, flags, s, n, out, cap); };
  };
  auto wc = [&](UINT cp, DWORD flags, const char16_t* s, int n, LPSTR out, int cap) {
    return [=] { return WideCharToMultiByte(cp, flags, s, n, out, cap, nullptr, nullptr); };
  };
  struct Case {
    const char* name;
    std::function<int()> call;
    DWORD error;
  };
  const Case kCases[] = {
      {"null input", mb(CP_UTF8, 0, nullptr, 3, wide, 8), ERROR_INVALID_PARAMETER},
      {"zero length", mb(CP_UTF8, 0, "abc", 0, wide, 8), ERROR_INVALID_PARAMETER},
      {"length -2", mb(CP_UTF8, 0, "abc", -2, wide, 8), ERROR_INVALID_PARAMETER},
      {"negative capacity", mb(CP_UTF8, 0, "abc", 3, wide, -1), ERROR_INVALID_PARAMETER},
      {"null output with capacity", mb(CP_UTF8, 0, "abc", 3, nullptr, 8), ERROR_INVALID_PARAMETER},
      {"code page 437", mb(437, 0, "abc", 3, wide, 8), ERROR_INVALID_PARAMETER},
      {"glyph-chars flag", mb(CP_UTF8, 0x4, "abc", 3, wide, 8), ERROR_INVALID_FLAGS},
      {"wide null input", wc(CP_UTF8, 0, nullptr, 3, bytes, 8), ERROR_INVALID_PARAMETER},
      {"wide zero length", wc(CP_UTF8, 0, u"abc", 0, bytes, 8), ERROR_INVALID_PARAMETER},
      {"wide null output", wc(1252, 0, u"abc", 3, nullptr, 8), ERROR_INVALID_PARAMETER},
      {"wide code page 20127", wc(20127, 0, u"abc", 3, bytes, 8), ERROR_INVALID_PARAMETER},
      {"discard-marks flag", wc(1252, 0x10, u"abc", 3, bytes, 8), ERROR_INVALID_FLAGS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Text, SingleBytePagesKnownCharacters) {
  struct Case {
    UINT cp;
    unsigned char byte;
    char16_t ch;
  };
  const Case kCases[] = {
      {1252, 0x80, u'\u20AC'},  {1252, 0x84, u'\u201E'},  {1252, 0xFC, u'\u00FC'},
      {1252, 0x8A, u'\u0160'},  {1252, 0x99, u'\u2122'},  {1252, 0x9F, u'\u0178'},
      {1252, 0xA0, u'\u00A0'},  {28591, 0x80, u'\u0080'}, {28591, 0xA4, u'\u00A4'},
      {28591, 0xFC, u'\u00FC'}, {850, 0x84, u'\u00E4'},   {850, 0xE1, u'\u00DF'},
      {850, 0x81, u'\u00FC'},   {850, 0x9C, u'\u00A3'},   {850, 0xD5, u'\u0131'},
      {850, 0xCD, u'\u2550'},   {850, 0xFF, u'\u00A0'},   {850, 0x7F, u'\u007F'},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.cp << " 0x" << std::hex << int{c.byte});
    const std::string byte(1, static_cast<char>(c.byte));
    const std::u16string ch(1, c.ch);
    EXPECT_EQ(ToWide(c.cp, byte, MB_ERR_INVALID_CHARS), ch);
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(c.cp, ch, 0, nullptr, &used), byte);
    EXPECT_FALSE(used);
    EXPECT_EQ(platform::FromCodePage(byte, c.cp), platform::Utf16ToUtf8(ch));
    EXPECT_EQ(platform::ToCodePage(platform::Utf16ToUtf8(ch), c.cp), byte);
  }
}

// The tables are ours; glibc's converters are an independent reading of the same charts.
TEST(Text, SingleBytePagesMatchIconv) {
  const std::pair<UINT, const char*> kPages[] = {
      {1252, "CP1252"}, {28591, "ISO-8859-1"}, {850, "IBM850"}};
  for (const auto& [cp, charset] : kPages) {
    iconv_t cd = iconv_open("UTF-16LE", charset);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << charset << " 0x" << std::hex << b);
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char* inPtr = &in;
      char* outPtr = reinterpret_cast<char*>(out);
      std::size_t inLeft = 1, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const bool defined =
          iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
      const std::string byte(1, in);
      const auto mine = platform::FromCodePage(byte, cp);
      if (!defined) {
        // Only the five holes of 1252; Windows reads them as the C1 controls of the same value.
        EXPECT_FALSE(mine.has_value());
        EXPECT_EQ(ToWide(cp, byte), std::u16string(1, static_cast<char16_t>(b)));
        EXPECT_EQ(MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, byte.data(), 1, nullptr, 0), 0);
        EXPECT_EQ(ToBytes(cp, ToWide(cp, byte)), byte);
        continue;
      }
      ASSERT_EQ(sizeof out - outLeft, 2u);
      const char16_t expected = static_cast<char16_t>(out[0] | (out[1] << 8));
      EXPECT_EQ(ToWide(cp, byte), std::u16string(1, expected));
      EXPECT_EQ(mine, platform::Utf16ToUtf8(std::u16string(1, expected)));
      EXPECT_EQ(ToBytes(cp, std::u16string(1, expected)), byte);
    }
    iconv_close(cd);
  }
}

TEST(Text, DefaultCharacterForMissingCharacters) {
  struct Case {
    const char* name;
    UINT cp;
    std::u16string text;
    const char* defaultChar;
    std::string expected;
    bool used;
  };
  const Case kCases[] = {
      {"all present", 1252, u"a\u20AC\u00FC", nullptr, "a\x80\xFC", false},
      {"missing in 1252", 1252, u"a\u0100\u03A9", nullptr, "a??", true},
      {"own default", 1252, u"\u03A9x", "#", "#x", true},
      {"euro missing in Latin-1", 28591, u"\u20AC", nullptr, "?", true},
      {"euro missing in 850", 850, u"\u20AC\u00E4", nullptr, "?\x84", true},
      {"pair is one character", 1252, u"\xD83D\xDE00", nullptr, "?", true},
      {"lone surrogate", 850, u"\xDC00z", nullptr, "?z", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BOOL used = 2;
    EXPECT_EQ(ToBytes(c.cp, c.text, WC_NO_BEST_FIT_CHARS, c.defaultChar, &used), c.expected);
    EXPECT_EQ(used, c.used ? TRUE : FALSE);
    EXPECT_EQ(ToBytes(c.cp, c.text, 0, c.defaultChar), c.expected);  // no lpUsedDefaultChar
  }
}

TEST(Text, CompositeCheckJoinsCombiningMarks) {
  struct Case {
    const char* name;
    UINT cp;
    DWORD flags;
    std::u16string text;
    std::string expected;
  };
  const Case kCases[] = {
      {"a + diaeresis", 1252, WC_COMPOSITECHECK, u"a\u0308", "\xE4"},
      {"U + diaeresis in 850", 850, WC_COMPOSITECHECK, u"U\u0308", "\x9A"},
      {"s + caron in 1252", 1252, WC_COMPOSITECHECK, u"s\u030C", "\x9A"},
      {"S + caron not in 850", 850, WC_COMPOSITECHECK, u"S\u030C", "S?"},
      {"no composite", 1252, WC_COMPOSITECHECK, u"q\u0308", "q?"},
      {"no composite, default", 1252, WC_COMPOSITECHECK | WC_DEFAULTCHAR, u"q\u0308x", "?x"},
      {"without the flag", 1252, 0, u"a\u0308", "a?"},
      {"UTF-8 keeps the mark", CP_ACP, WC_COMPOSITECHECK, u"a\u0308", "a\xCC\x88"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToBytes(c.cp, c.text, c.flags), c.expected);
  }
}

TEST(Text, ExplicitCodePageConversionsFailClearly) {
  struct Case {
    const char* name;
    bool to;  // ToCodePage, else FromCodePage
    std::string input;
    UINT cp;
    DWORD error;
  };
  const Case kCases[] = {
      {"euro to Latin-1", true, "\xE2\x82\xAC", 28591, ERROR_NO_UNICODE_TRANSLATION},
      {"C1 control to 1252", true, "\xC2\x81", 1252, ERROR_NO_UNICODE_TRANSLATION},
      {"invalid UTF-8", true, "ab\xC3", 1252, ERROR_NO_UNICODE_TRANSLATION},
      {"emoji to 850", true, "\xF0\x9F\x98\x80", 850, ERROR_NO_UNICODE_TRANSLATION},
      {"UTF-8 is no single-byte page", true, "abc", CP_UTF8, ERROR_INVALID_PARAMETER},
      {"unknown page", true, "abc", 437, ERROR_INVALID_PARAMETER},
      {"1252 hole", false, "ok\x8D", 1252, ERROR_NO_UNICODE_TRANSLATION},
      {"unknown page back", false, "abc", 1250, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    const auto result =
        c.to ? platform::ToCodePage(c.input, c.cp) : platform::FromCodePage(c.input, c.cp);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Whole texts: a German tender title through every page that can hold it.
  const std::string title =
      "Gr\xC3\xB6\xC3\x9F"
      "e \xC3\x84nderung \xC2\xBD";  // Größe Änderung ½
  for (const UINT cp : {1252u, 28591u, 850u}) {
    SCOPED_TRACE(cp);
    const auto bytes = platform::ToCodePage(title, cp);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 16u);
    EXPECT_EQ(platform::FromCodePage(*bytes, cp), title);
  }
  EXPECT_EQ(platform::ToCodePage("\xC3\xA4\xC3\x9F", 850), "\x84\xE1");
}

TEST(Text, CaseConversionInPlace) {
  struct Case {
    const char* name;
    std::string lower;
    std::string upper;
  };
  const Case kCases[] = {
      {"ascii", "abc xyz 019 -_@[`{", "ABC XYZ 019 -_@[`{"},
      {"umlauts", "\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\x84\xC3\x96\xC3\x9C"},  // äöü
      {"a-grave and thorn", "\xC3\xA0\xC3\xBE", "\xC3\x80\xC3\x9E"},        // àþ
      {"y-diaeresis", "\xC3\xBF", "\xC5\xB8"},                              // ÿ Ÿ
      // ß ÷ × µ € have no single-character partner here
      {"untouched", "\xC3\x9F\xC3\xB7\xC3\x97\xC2\xB5\xE2\x82\xAC",
       "\xC3\x9F\xC3\xB7\xC3\x97\xC2\xB5\xE2\x82\xAC"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string s = c.lower;
    EXPECT_EQ(CharUpperA(s.data()), s.data());
    EXPECT_EQ(s, c.upper);
    EXPECT_EQ(CharLowerA(s.data()), s.data());
    EXPECT_EQ(s, c.lower);
    s = c.lower;
    EXPECT_EQ(CharUpperBuffA(s.data(), static_cast<DWORD>(s.size())), s.size());
    EXPECT_EQ(s, c.upper);
  }
  // A sequence cut by the length stays as it is, and nothing past the length changes.
  std::string cut = "a\xC3\xA4z";
  EXPECT_EQ(CharUpperBuffA(cut.data(), 2), 2u);
  EXPECT_EQ(cut, "A\xC3\xA4z");
  // One character in the pointer's low word.
  auto single = [](char c) {
    return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<unsigned char>(c)));
  };
  EXPECT_EQ(CharUpperA(single('q')), single('Q'));
  EXPECT_EQ(CharLowerA(single('Q')), single('q'));
  EXPECT_EQ(CharUpperA(single('1')), single('1'));
}

TEST(Text, CaseInsensitiveComparisons) {
  struct Case {
    std::string a, b;
    int win32;  // lstrcmpiA / lstrcmpiW: ASCII and Latin-1 folded
    int ascii;  // CompareNoCase: ASCII folded
  };
  const Case kCases[] = {
      {"abc", "ABC", 0, 0},
      {"a", "b", -1, -1},
      {"B", "a", 1, 1},
      {"ab", "ABC", -1, -1},
      {"", "", 0, 0},
      {"_", "a", -1, -1},  // folding to lower case puts '_' before the letters
      {"Z", "a", 1, 1},
      {"\xC3\x84pfel", "\xC3\xA4PFEL", 0, -1},  // Äpfel / äPFEL
      {"\xC3\xBF", "\xC5\xB8", 0, -1},          // ÿ / Ÿ
      {"\xC3\x84", "b", 1, 1},                  // by code point: Ä after b
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", 1, 1},  // ß does not fold to SS
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(Sign(lstrcmpiA(c.a.c_str(), c.b.c_str())), c.win32);
    EXPECT_EQ(Sign(lstrcmpiA(c.b.c_str(), c.a.c_str())), -c.win32);
    const std::u16string a = platform::Utf8ToUtf16(c.a), b = platform::Utf8ToUtf16(c.b);
    EXPECT_EQ(Sign(lstrcmpiW(a.c_str(), b.c_str())), c.win32);
    EXPECT_EQ(platform::CompareNoCase(c.a, c.b), c.ascii);
    EXPECT_EQ(platform::CompareNoCase(c.b, c.a), -c.ascii);
    EXPECT_EQ(platform::EqualsNoCase(c.a, c.b), c.ascii == 0);
  }
  EXPECT_TRUE(platform::EqualsNoCase(std::string_view("a\0B", 3), std::string_view("A\0b", 3)));
  EXPECT_FALSE(platform::EqualsNoCase(std::string_view("a\0B", 3), "a"));
  EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpiA(nullptr, ""), -1);
  EXPECT_EQ(lstrcmpiW(u"", nullptr), 1);
}

}  // namespace
