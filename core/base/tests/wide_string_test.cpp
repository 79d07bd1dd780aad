// Tests of CqemWString: copies, and conversions sized from the measured text.
#include "core/base/wide_string.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_cap.h"

namespace {

TEST(WideString, ConvertsThroughUtf8BothWays) {
  struct Case {
    const char* name;
    const char* ansi;
    std::u16string wide;
  };
  // One byte, two, three and four (a surrogate pair) per character: no fixed ratio fits all.
  const Case kCases[] = {
      {"ascii", "PIN", u"PIN"},
      {"umlaut",
       "Pr\xC3\xBC"
       "fung",
       u"Pr\u00FCfung"},
      {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},
      {"astral", "\xF0\x9D\x84\x9E!", u"\U0001D11E!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemWString w;
    ASSERT_EQ(w.SetFromText(c.ansi), QEM_S_OK);
    EXPECT_EQ(std::u16string(w.GetText()), c.wide);
    EXPECT_EQ(w.GetLength(), c.wide.size());
    CqemString back;
    ASSERT_EQ(w.ToText(back), QEM_S_OK);
    EXPECT_STREQ(back.GetText(), c.ansi);
    EXPECT_EQ(back.GetCapacity(), static_cast<LONG>(std::string(c.ansi).size() + 1));  // exact
  }
}

TEST(WideString, NullEmptyAndCopies) {
  CqemWString w(u"abc");
  EXPECT_EQ(w.SetText(u""), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(w.GetLength(), 0u);
  EXPECT_EQ(w.GetText()[0], u'\0');
  EXPECT_EQ(w.SetText(nullptr), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(w.SetFromText(nullptr), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(w.SetFromText(""), QEM_S_OK);
  EXPECT_EQ(w.GetLength(), 0u);

  CqemWString a("x\xC3\xA9"), b;
  b.Assign(a);
  EXPECT_EQ(std::u16string(b.GetText()), u"x\u00E9");
  CqemString text("stale");
  EXPECT_EQ(CqemWString().ToText(text), QEM_S_OK);
  EXPECT_EQ(text.GetLength(), 0u);
}

// The ANSI text cannot be sized (the allocator refuses): ToText says so, as its header
// promises, instead of reporting a failed conversion.
TEST(WideString, ToTextReportsARefusedAllocation) {
  if (qem::testing::MemoryCapUnavailable())
    GTEST_SKIP() << "the address-space cap needs a build without sanitizers";
  constexpr std::size_t kLength = 64u << 20;  // 64 MB of text in 128 MB of UTF-16
  CqemWString wide;
  const int result = qem::testing::WithMemoryCap(
      16u << 20,
      [&] {
        const std::string ansi(kLength, 'x');
        if (wide.SetFromText(ansi.c_str()) != QEM_S_OK) _exit(2);
      },
      [&] {
        CqemString out;
        const DWORD rc = wide.ToText(out);
        return rc == QEM_E_MEMORY && out.IsEmpty() ? 0 : 1;
      });
  EXPECT_EQ(result, 0);
}

}  // namespace
