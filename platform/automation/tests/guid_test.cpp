// GUID text forms and random GUIDs.
#include "platform/automation/guid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/automation/interfaces.h"
#include "platform/automation/task_memory.h"

TEST(Guid, TextFormRoundTrips) {
  // The braced form has 38 characters: 32 hex digits, 4 dashes and 2 braces. With the terminator
  // that makes 39, which is also the count returned; room for 38 gives 0.
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(IID_IDispatch, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, text, 38), 0);

  // The first three fields print as whole numbers and Data4 byte by byte, so a field read in the
  // wrong byte order shows in the text.
  const GUID mixed = {0x1234ABCD, 0xEF01, 0x2345, {0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}};
  LPOLESTR allocated = nullptr;
  ASSERT_EQ(StringFromCLSID(mixed, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), u"{1234ABCD-EF01-2345-6789-ABCDEF012345}");
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(allocated, &back), S_OK);
  EXPECT_EQ(back, mixed);
  CoTaskMemFree(allocated);

  IID lower{};
  ASSERT_EQ(IIDFromString(u"{1234abcd-ef01-2345-6789-abcdef012345}", &lower), S_OK);
  EXPECT_EQ(lower, mixed);
  // Null text is not an error: it gives IID_NULL, overwriting what the line before left in lower.
  ASSERT_EQ(IIDFromString(nullptr, &lower), S_OK);
  EXPECT_EQ(lower, IID_NULL);
}

TEST(Guid, RejectsMalformedText) {
  const char16_t* bad[] = {
      u"00020400-0000-0000-C000-000000000046",     // no braces
      u"{00020400-0000-0000-C000-000000000046",    // no closing brace
      u"{00020400-0000-0000-C000-00000000004}",    // short
      u"{00020400-0000-0000-C000-0000000000466}",  // long
      u"{0002040G-0000-0000-C000-000000000046}",   // not hex
      u"{00020400-00000-000-C000-000000000046}",   // dash misplaced
      u"{00020400 0000-0000-C000-000000000046}",   // no dash
      u"",
  };
  // The same bad text has two answers: E_INVALIDARG as an interface id, CO_E_CLASSSTRING as a
  // class id.
  for (const char16_t* text : bad) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    IID iid{};
    EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
  }
}

TEST(Guid, NewGuidsAreRandomVersionFour) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 64; ++i) {
    GUID guid{};
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    // The version is the top four bits of Data3; the variant is the top two bits of Data4[0], so
    // that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(guid.Data3 >> 12, 4);
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}
