// VariantChangeType: tables of conversions among numbers, strings, BOOL, DATE, EMPTY, NULL, ERROR.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/automation/safe_array.h"
#include "platform/automation/tests/test_values.h"
#include "platform/automation/variant.h"

using automation_test::Describe;
using automation_test::SameValue;
using automation_test::Text;
using automation_test::Value;

namespace {

// One row of a conversion table. Rows that expect a failure leave result as {}, an EMPTY value
// that Check doesn't look at. flags comes last with a default, so just the rows that need a flag
// name one.
struct Case {
  const char* name;
  Value source;
  VARTYPE target;
  HRESULT expected;
  Value result;  // checked when expected is S_OK
  USHORT flags = 0;
};

void Check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new EMPTY destination for each row, so no result carries over and the failure check below
    // has a known starting state.
    Value out;
    const HRESULT hr = VariantChangeType(out.Ptr(), &c.source.Get(), c.flags, c.target);
    EXPECT_EQ(hr, c.expected) << std::hex << hr;
    // Needs both conditions: if a row expects an error but the call succeeds, the line above has
    // already reported it, and comparing with the row's EMPTY result would add a misleading second
    // failure.
    if (hr == S_OK && c.expected == S_OK) {
      EXPECT_TRUE(SameValue(out.Get(), c.result.Get()))
          << "got " << Describe(out.Get()) << ", want " << Describe(c.result.Get());
    }
    if (FAILED(hr)) {
      // The destination began as EMPTY, so any other type here means that the conversion wrote to
      // it before it failed.
      EXPECT_EQ(out.Type(), VT_EMPTY) << "destination changed on failure";
    }
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Conversions keep the value, not the bits. I4 -1 would fit into UI4 as a bit pattern but is
// refused, since UI4 has no -1. The rows sit on both sides of each limit, such as 255 and 256 for
// UI1.
TEST(VariantChangeType, IntegerRangesOverflow) {
  // UI8 max to R8 is the inexact case: 2^64 - 1 needs 64 bits, a double holds 53, so it rounds up
  // to 2^64 = 18446744073709551616 and still succeeds.
  Check({
      {"I4 255 to UI1", Value::I4(255), VT_UI1, S_OK, Value::UI1(255)},
      {"I4 256 to UI1", Value::I4(256), VT_UI1, DISP_E_OVERFLOW, {}},
      {"I4 -1 to UI1", Value::I4(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {"I4 -1 to UI4", Value::I4(-1), VT_UI4, DISP_E_OVERFLOW, {}},
      {"UI4 max to I4", Value::UI4(0xFFFFFFFF), VT_I4, DISP_E_OVERFLOW, {}},
      {"UI4 max to I8", Value::UI4(0xFFFFFFFF), VT_I8, S_OK, Value::I8(0xFFFFFFFFll)},
      {"I8 2^31 to I4", Value::I8(0x80000000ll), VT_I4, DISP_E_OVERFLOW, {}},
      {"I8 -2^31 to INT", Value::I8(-0x80000000ll), VT_INT, S_OK, Value::Int(-0x7FFFFFFF - 1)},
      {"UI8 2^63 to I8", Value::UI8(0x8000000000000000ull), VT_I8, DISP_E_OVERFLOW, {}},
      {"I2 -32768 to I1", Value::I2(-32768), VT_I1, DISP_E_OVERFLOW, {}},
      {"I1 -128 to I2", Value::I1(-128), VT_I2, S_OK, Value::I2(-128)},
      {"I4 70000 to I2", Value::I4(70000), VT_I2, DISP_E_OVERFLOW, {}},
      {"UI2 65535 to UINT", Value::UI2(65535), VT_UINT, S_OK, Value::UInt(65535)},
      {"UI8 max to R8", Value::UI8(~0ull), VT_R8, S_OK, Value::R8(18446744073709551616.0)},
  });
}

// An exact half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked
// after rounding: 32766.5 becomes 32766 and fits I2, while 32767.5 becomes 32768 and overflows.
// Likewise -0.4 becomes 0 and fits UI1, but -0.6 becomes -1 and doesn't.
TEST(VariantChangeType, FractionsRoundHalfToEven) {
  // CY follows the same rule on its ten-thousandths: 25000 is an exact half and gives 2, while
  // 15001 is just above one and gives 2 as well. In the other direction 1.23456 * 10000 = 12345.6
  // is stored as 12346. For I8 the limits differ: -2^63 is the lowest value, but 2^63 is one past
  // the highest. NaN and infinity count as overflow, not as a type mismatch.
  Check({
      {"2.5", Value::R8(2.5), VT_I4, S_OK, Value::I4(2)},
      {"3.5", Value::R8(3.5), VT_I4, S_OK, Value::I4(4)},
      {"-2.5", Value::R8(-2.5), VT_I4, S_OK, Value::I4(-2)},
      {"-3.5", Value::R8(-3.5), VT_I4, S_OK, Value::I4(-4)},
      {"0.5", Value::R8(0.5), VT_I4, S_OK, Value::I4(0)},
      {"2.4999", Value::R8(2.4999), VT_I4, S_OK, Value::I4(2)},
      {"2.5000001", Value::R8(2.5000001), VT_I4, S_OK, Value::I4(3)},
      {"32766.5 to I2", Value::R8(32766.5), VT_I2, S_OK, Value::I2(32766)},
      {"32767.5 rounds out of I2", Value::R8(32767.5), VT_I2, DISP_E_OVERFLOW, {}},
      {"254.5 to UI1", Value::R8(254.5), VT_UI1, S_OK, Value::UI1(254)},
      {"255.5 rounds out of UI1", Value::R8(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
      {"-0.4 to UI1", Value::R8(-0.4), VT_UI1, S_OK, Value::UI1(0)},
      {"-0.6 to UI1", Value::R8(-0.6), VT_UI1, DISP_E_OVERFLOW, {}},
      {"-2^63 to I8", Value::R8(-9223372036854775808.0), VT_I8, S_OK,
       Value::I8(std::numeric_limits<LONGLONG>::min())},
      {"2^63 to I8", Value::R8(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, {}},
      {"NaN to I4", Value::R8(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
      {"infinity to I4", Value::R8(HUGE_VAL), VT_I4, DISP_E_OVERFLOW, {}},
      {"1e39 to R4", Value::R8(1e39), VT_R4, DISP_E_OVERFLOW, {}},
      {"R4 2.5 to I2", Value::R4(2.5f), VT_I2, S_OK, Value::I2(2)},
      {"CY 2.5 to I4", Value::Cy(25000), VT_I4, S_OK, Value::I4(2)},
      {"CY 3.5 to I4", Value::Cy(35000), VT_I4, S_OK, Value::I4(4)},
      {"CY -2.5 to I4", Value::Cy(-25000), VT_I4, S_OK, Value::I4(-2)},
      {"CY 1.5001 to I4", Value::Cy(15001), VT_I4, S_OK, Value::I4(2)},
      {"R8 1.23456 to CY", Value::R8(1.23456), VT_CY, S_OK, Value::Cy(12346)},
      {"DATE 1.5 to I4", Value::Date(1.5), VT_I4, S_OK, Value::I4(2)},
  });
}

// Two kinds of failure are kept apart. Text that isn't a number as a whole is a type mismatch, so
// "12abc" doesn't yield 12. A well-formed number that the target can't hold is an overflow, like
// "300" for UI1. A number too small for R8 is no error and becomes 0.
TEST(VariantChangeType, StringsParseInTheInvariantLocale) {
  // The 64-bit limits must not pass through a double: 9223372036854775807 would round to 2^63 and
  // overflow. Fractions in text round like numbers, so "2.5" gives 2. Empty text and a null BSTR
  // are both mismatches, whereas an EMPTY VARIANT converts to 0.
  Check({
      {"spaces around", Value::Str(u" 42 "), VT_I4, S_OK, Value::I4(42)},
      {"negative", Value::Str(u"-17"), VT_I2, S_OK, Value::I2(-17)},
      {"plus sign", Value::Str(u"+5"), VT_UI1, S_OK, Value::UI1(5)},
      {"fraction rounds to even", Value::Str(u"2.5"), VT_I4, S_OK, Value::I4(2)},
      {"exponent", Value::Str(u"1e3"), VT_I4, S_OK, Value::I4(1000)},
      {"exponent to R8", Value::Str(u"1.5E+2"), VT_R8, S_OK, Value::R8(150)},
      {"leading point", Value::Str(u".5"), VT_R8, S_OK, Value::R8(0.5)},
      {"trailing point", Value::Str(u"5."), VT_R8, S_OK, Value::R8(5)},
      {"I8 max exact", Value::Str(u"9223372036854775807"), VT_I8, S_OK,
       Value::I8(std::numeric_limits<LONGLONG>::max())},
      {"I8 min exact", Value::Str(u"-9223372036854775808"), VT_I8, S_OK,
       Value::I8(std::numeric_limits<LONGLONG>::min())},
      {"UI8 max exact", Value::Str(u"18446744073709551615"), VT_UI8, S_OK, Value::UI8(~0ull)},
      {"currency digits", Value::Str(u"1.2345"), VT_CY, S_OK, Value::Cy(12345)},
      {"too large for UI1", Value::Str(u"300"), VT_UI1, DISP_E_OVERFLOW, {}},
      {"too large for R8", Value::Str(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
      {"too small for R8 is 0", Value::Str(u"1e-400"), VT_R8, S_OK, Value::R8(0)},
      {"trailing text", Value::Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"empty", Value::Str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"null BSTR", Value::NullStr(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"comma is no decimal point", Value::Str(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"hex", Value::Str(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"inf", Value::Str(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"exponent without digits", Value::Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
  });
}

// R8 is written with up to 15 significant digits and R4 with fewer: 0.1f widened to double would
// print as 0.100000001490116 with 15 digits. Trailing zeros are dropped, and an exponent has a
// capital E, a sign and at least two digits, as in 1E-05.
TEST(VariantChangeType, NumbersFormatWithPointAndSignificantDigits) {
  // With 15 digits, 123456789012345678 is cut after 1.23456789012345 and the following 6 rounds
  // the last digit up to 6. Integers skip this limit, so UI8 max keeps its 20 digits. CY 12345 is
  // 12345 / 10000 = 1.2345, and negative zero loses its sign.
  Check({
      {"I4", Value::I4(-42), VT_BSTR, S_OK, Value::Str(u"-42")},
      {"UI8 max", Value::UI8(~0ull), VT_BSTR, S_OK, Value::Str(u"18446744073709551615")},
      {"R8 0.1", Value::R8(0.1), VT_BSTR, S_OK, Value::Str(u"0.1")},
      {"R8 2.5", Value::R8(2.5), VT_BSTR, S_OK, Value::Str(u"2.5")},
      {"R8 1e20", Value::R8(1e20), VT_BSTR, S_OK, Value::Str(u"1E+20")},
      {"R8 15 digits", Value::R8(123456789012345678.0), VT_BSTR, S_OK,
       Value::Str(u"1.23456789012346E+17")},
      {"R8 third", Value::R8(1.0 / 3), VT_BSTR, S_OK, Value::Str(u"0.333333333333333")},
      {"R8 small", Value::R8(1e-5), VT_BSTR, S_OK, Value::Str(u"1E-05")},
      {"R8 negative zero", Value::R8(-0.0), VT_BSTR, S_OK, Value::Str(u"0")},
      {"R4 0.1", Value::R4(0.1f), VT_BSTR, S_OK, Value::Str(u"0.1")},
      {"CY 1.2345", Value::Cy(12345), VT_BSTR, S_OK, Value::Str(u"1.2345")},
      {"CY -1.5", Value::Cy(-15000), VT_BSTR, S_OK, Value::Str(u"-1.5")},
      {"CY 1", Value::Cy(10000), VT_BSTR, S_OK, Value::Str(u"1")},
      {"EMPTY", Value::Empty(), VT_BSTR, S_OK, Value::Str(u"")},
  });
}

// TRUE is stored as a 16-bit -1, and signed and floating targets receive -1. UI1 and UI2 are an
// exception to the overflow rule: I4 -1 to UI1 fails, but TRUE to UI1 gives 255. As text it is
// "-1" unless VARIANT_ALPHABOOL asks for "True".
TEST(VariantChangeType, BoolIsMinusOneAndTextTrueFalse) {
  // A number becomes TRUE when it is not zero, tested before any rounding: 0.1 is TRUE although it
  // would round to 0 as an integer. Text may be true or false, whatever the case and outer spaces
  // in these rows, or else a number, so "2.5" is TRUE. "yes" is neither and is a mismatch.
  Check({
      {"TRUE to I4", Value::Bool(true), VT_I4, S_OK, Value::I4(-1)},
      {"TRUE to I2", Value::Bool(true), VT_I2, S_OK, Value::I2(-1)},
      {"TRUE to R8", Value::Bool(true), VT_R8, S_OK, Value::R8(-1)},
      {"TRUE to UI1 sets all bits", Value::Bool(true), VT_UI1, S_OK, Value::UI1(255)},
      {"TRUE to UI2 sets all bits", Value::Bool(true), VT_UI2, S_OK, Value::UI2(65535)},
      {"FALSE to I4", Value::Bool(false), VT_I4, S_OK, Value::I4(0)},
      {"TRUE to BSTR", Value::Bool(true), VT_BSTR, S_OK, Value::Str(u"-1")},
      {"FALSE to BSTR", Value::Bool(false), VT_BSTR, S_OK, Value::Str(u"0")},
      {"TRUE alpha", Value::Bool(true), VT_BSTR, S_OK, Value::Str(u"True"), VARIANT_ALPHABOOL},
      {"FALSE alpha", Value::Bool(false), VT_BSTR, S_OK, Value::Str(u"False"), VARIANT_ALPHABOOL},
      {"TRUE to DATE", Value::Bool(true), VT_DATE, S_OK, Value::Date(-1)},
      {"5 to BOOL", Value::I4(5), VT_BOOL, S_OK, Value::Bool(true)},
      {"0.0 to BOOL", Value::R8(0), VT_BOOL, S_OK, Value::Bool(false)},
      {"0.1 to BOOL", Value::R8(0.1), VT_BOOL, S_OK, Value::Bool(true)},
      {"DATE to BOOL", Value::Date(2), VT_BOOL, S_OK, Value::Bool(true)},
      {"\"True\"", Value::Str(u"True"), VT_BOOL, S_OK, Value::Bool(true)},
      {"\"false\"", Value::Str(u"false"), VT_BOOL, S_OK, Value::Bool(false)},
      {"\" TRUE \"", Value::Str(u" TRUE "), VT_BOOL, S_OK, Value::Bool(true)},
      {"\"0\"", Value::Str(u"0"), VT_BOOL, S_OK, Value::Bool(false)},
      {"\"-1\"", Value::Str(u"-1"), VT_BOOL, S_OK, Value::Bool(true)},
      {"\"2.5\"", Value::Str(u"2.5"), VT_BOOL, S_OK, Value::Bool(true)},
      {"\"yes\"", Value::Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
  });
}

// A DATE counts days from 1899-12-30, with the time as the fraction: 36526.5 is noon on
// 2000-01-01. Before that day the fraction still runs forward within the day, so -1.25 is day -1,
// 1899-12-29, plus a quarter day = 06:00. Day 0 is written as a time alone, and a whole day other
// than 0 as a date alone.
TEST(VariantChangeType, DatesUseTheFixedTextForm) {
  // The valid days run from -657434 (1 January 100) to 2958465 (31 December 9999). Going past them
  // is an overflow when converting from R8, but E_INVALIDARG when a DATE already out of range is
  // written as text. "36526" is refused as text although the number converts, so a numeric string
  // has to go through R8 first.
  Check({
      {"day 0 is a time", Value::Date(0), VT_BSTR, S_OK, Value::Str(u"00:00:00")},
      {"time only", Value::Date(0.25), VT_BSTR, S_OK, Value::Str(u"06:00:00")},
      {"date only", Value::Date(1), VT_BSTR, S_OK, Value::Str(u"1899-12-31")},
      {"date and time", Value::Date(36526.5), VT_BSTR, S_OK, Value::Str(u"2000-01-01 12:00:00")},
      {"before the epoch", Value::Date(-1.25), VT_BSTR, S_OK, Value::Str(u"1899-12-29 06:00:00")},
      {"out of range", Value::Date(1e7), VT_BSTR, E_INVALIDARG, {}},
      {"parse date and time", Value::Str(u"2000-01-01 12:00:00"), VT_DATE, S_OK,
       Value::Date(36526.5)},
      {"parse with T", Value::Str(u"2000-01-01T12:00"), VT_DATE, S_OK, Value::Date(36526.5)},
      {"parse date", Value::Str(u" 2000-01-01 "), VT_DATE, S_OK, Value::Date(36526)},
      {"parse time", Value::Str(u"06:00"), VT_DATE, S_OK, Value::Date(0.25)},
      {"parse before the epoch", Value::Str(u"1899-12-29 06:00:00"), VT_DATE, S_OK,
       Value::Date(-1.25)},
      {"no 30 February", Value::Str(u"2000-02-30"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      {"no month 13", Value::Str(u"2000-13-01"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      {"no hour 25", Value::Str(u"2000-01-01 25:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      {"no local form", Value::Str(u"12/31/1999"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      {"no number", Value::Str(u"36526"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      {"R8 to DATE", Value::R8(36526.5), VT_DATE, S_OK, Value::Date(36526.5)},
      {"first day", Value::R8(-657434), VT_DATE, S_OK, Value::Date(-657434)},
      {"before the first day", Value::R8(-657435), VT_DATE, DISP_E_OVERFLOW, {}},
      {"after the last day", Value::R8(2958466), VT_DATE, DISP_E_OVERFLOW, {}},
  });
}

// EMPTY acts as zero, FALSE or day 0, but NULL has no value to convert: in these rows it succeeds
// only for the targets NULL and VARIANT, and both keep it NULL. ERROR and I4 exchange their 32-bit
// code unchanged, while R8 and text can't be combined with ERROR.
TEST(VariantChangeType, EmptyNullAndErrorFollowTheirRules) {
  // The last three rows return DISP_E_BADVARTYPE, not a mismatch, because the requested type
  // itself is unacceptable, whatever the source holds. Callers can thus tell a wrong request from
  // a value that doesn't convert.
  Check({
      {"EMPTY to I4", Value::Empty(), VT_I4, S_OK, Value::I4(0)},
      {"EMPTY to BOOL", Value::Empty(), VT_BOOL, S_OK, Value::Bool(false)},
      {"EMPTY to DATE", Value::Empty(), VT_DATE, S_OK, Value::Date(0)},
      {"EMPTY to NULL", Value::Empty(), VT_NULL, S_OK, Value::Null()},
      {"NULL to I4", Value::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"NULL to BSTR", Value::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {"NULL to BOOL", Value::Null(), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"NULL to DISPATCH", Value::Null(), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
      {"NULL to NULL", Value::Null(), VT_NULL, S_OK, Value::Null()},
      {"NULL to VARIANT", Value::Null(), VT_VARIANT, S_OK, Value::Null()},
      {"I4 to EMPTY", Value::I4(5), VT_EMPTY, S_OK, Value::Empty()},
      {"ERROR to I4", Value::Error(DISP_E_PARAMNOTFOUND), VT_I4, S_OK,
       Value::I4(DISP_E_PARAMNOTFOUND)},
      {"ERROR to BSTR", Value::Error(E_FAIL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {"ERROR to R8", Value::Error(E_FAIL), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"I4 to ERROR", Value::I4(5), VT_ERROR, S_OK, Value::Error(5)},
      {"R8 to ERROR", Value::R8(1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
      {"to a reference", Value::I4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, {}},
      {"to DECIMAL", Value::I4(1), VT_DECIMAL, DISP_E_BADVARTYPE, {}},
      {"to an unknown type", Value::I4(1), 0x0FFF, DISP_E_BADVARTYPE, {}},
  });
}

TEST(VariantChangeType, ConvertsInPlaceAndThroughReferences) {
  Value v = Value::Str(u"123");
  // Source and destination are the same VARIANT, so the string must be parsed before the
  // destination is cleared; the other order would read freed text.
  ASSERT_EQ(VariantChangeType(v.Ptr(), v.Ptr(), 0, VT_I4), S_OK);
  EXPECT_EQ(v.Type(), VT_I4);
  EXPECT_EQ(v.Get().lVal, 123);

  Value failing = Value::Str(u"abc");
  // With a shared VARIANT, clearing early would also lose the caller's string when parsing fails.
  // The original must survive until the new value is ready.
  EXPECT_EQ(VariantChangeType(failing.Ptr(), failing.Ptr(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Text(failing.Get().bstrVal), u"abc");  // untouched on failure

  LONG target = 7;
  // A plain VARIANT instead of a Value, because it owns nothing: it points at target, and after
  // the conversion below it holds an R8, which needs no clearing.
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  Value out;
  ASSERT_EQ(VariantChangeType(out.Ptr(), &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out.Get().bstrVal), u"7");
  // Converting the reference into itself replaces the pointer with the number 7.0. The pointed-to
  // value has to be read before the pointer is overwritten.
  ASSERT_EQ(VariantChangeTypeEx(&ref, &ref, 0x0407, 0, VT_R8), S_OK);  // locale ignored
  EXPECT_EQ(ref.vt, VT_R8);
  EXPECT_EQ(ref.dblVal, 7.0);
  // The variable behind the reference belongs to the caller, so the conversion reads it but must
  // not write to it.
  EXPECT_EQ(target, 7);
}

TEST(VariantChangeType, StringsAndByteArraysShareTheirBytes) {
  // Chosen to break code that treats the data as text: a zero byte in the middle, and an odd
  // count. Three bytes are one and a half UTF-16 units, so a length in characters would drop the
  // last byte.
  const char bytes[] = {'\x01', '\x00', '\xFE'};
  Value text;
  text.Ptr()->vt = VT_BSTR;
  // Stored straight into the Value, whose destructor then frees it. The byte-length allocator is
  // needed because the length is odd.
  text.Ptr()->bstrVal = SysAllocStringByteLen(bytes, 3);

  Value array;
  ASSERT_EQ(VariantChangeType(array.Ptr(), text.Ptr(), 0, VT_ARRAY | VT_UI1), S_OK);
  // Borrowed from array, which still owns it, so it must not be destroyed here.
  SAFEARRAY* psa = array.Get().parray;
  ASSERT_EQ(SafeArrayGetDim(psa), 1u);
  // Stops the test if the size is wrong, since the comparison below reads three bytes.
  ASSERT_EQ(psa->rgsabound[0].cElements, 3u);
  EXPECT_EQ(std::memcmp(psa->pvData, bytes, 3), 0);

  Value back;
  ASSERT_EQ(VariantChangeType(back.Ptr(), array.Ptr(), 0, VT_BSTR), S_OK);
  // Measured in bytes, because SysStringLen would round the three bytes down to one character.
  EXPECT_EQ(SysStringByteLen(back.Get().bstrVal), 3u);
  EXPECT_EQ(std::memcmp(back.Get().bstrVal, bytes, 3), 0);

  Value other;
  // The byte array converts to a string, but neither to a single number nor to an array with
  // another element type. Both are mismatches and not bad types, since I4 and arrays are valid
  // targets in themselves.
  EXPECT_EQ(VariantChangeType(other.Ptr(), array.Ptr(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(other.Ptr(), array.Ptr(), 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
}
