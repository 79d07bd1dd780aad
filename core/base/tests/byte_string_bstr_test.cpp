// Tests of CqemString::SetFromBstr: measured conversion, embedded zeros, the BSTR always freed.
#include "core/base/byte_string.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/automation/bstr.h"

namespace {

// Hands freshly allocated BSTRs to SetFromBstr on a string that already holds text, then compares
// the result code and the bytes. The call takes over the BSTR, so the test frees none itself. An
// empty and a null BSTR both return 0, and both clear the old text.
TEST(ByteStringBstr, ConvertsAndFrees) {
  struct Case {
    std::u16string wide;
    std::string ansi;
    DWORD result;
  };
  const Case kCases[] = {
      {u"PIN", "PIN", QEM_S_OK},
      {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", QEM_S_OK},  // three bytes per character
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3), QEM_S_OK},
      {u"", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ansi);
    CqemString s("old");
    // The explicit length carries the zero inside the third case into the BSTR; a length found by
    // scanning would stop after "a".
    EXPECT_EQ(s.SetFromBstr(SysAllocStringLen(c.wide.data(), static_cast<UINT>(c.wide.size()))),
              c.result);
    EXPECT_EQ(std::string(s.GetText(), s.GetLength()), c.ansi);
  }
  CqemString s("old");
  EXPECT_EQ(s.SetFromBstr(nullptr), 0u);
  EXPECT_EQ(s.GetLength(), 0u);
}

}  // namespace
