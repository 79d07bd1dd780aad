// CqemDerInteger::ToDecimalText over small values and long two's-complement contents.
#include "core/der/der_integer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "core/cms/tests/cms_write_fixtures.h"

namespace {

TEST(DerIntegerText, DecimalDigitsOfSmallAndLongValues) {
  struct Case {
    const char* name;
    const char* contentHex;  // empty: the small value alone
    DWORD small;
    const char* expected;
  };
  const Case cases[] = {
      {"small value", "", 12289, "12289"},
      {"zero", "", 0, "0"},
      {"largest small value", "", 0xFFFFFFFFu, "4294967295"},
      {"positive with a leading zero", "00ff", 0, "255"},
      {"negative", "80", 0, "-128"},
      {"five bytes", "0100000000", 0, "4294967296"},
      {"20-byte serial", "7fffffffffffffffffffffffffffffffffffffff", 0,
       "730750818665451459101842416358141509827966271487"},
      {"20-byte negative", "ff00000000000000000000000000000000000001", 0,
       "-5708990770823839524233143877797980545530986495"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemDerInteger integer;
    integer.m_dwValue = c.small;
    integer.m_bytes = qem::cms::test::StringOf(qem::cms::test::FromHex(c.contentHex));
    CqemString text = "stale";
    ASSERT_EQ(integer.ToDecimalText(text), QEM_S_OK);
    EXPECT_EQ(std::string(text.GetText(), text.GetLength()), c.expected);
  }
}

}  // namespace
