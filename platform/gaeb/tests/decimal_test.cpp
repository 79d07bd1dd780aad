// Fixed-point decimals: the texts GAEB files carry, and the fixed-digit forms written back.
#include "platform/gaeb/model/decimal.h"

#include <gtest/gtest.h>

namespace platform::gaeb {
namespace {

TEST(GaebDecimal, ParsesPointTextsAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    bool valid;
    std::int64_t units;
    int digits;
  };
  // A value is its units divided by ten to the power of its digits, and the digits written are
  // kept: "250.000" is 250000 with 3, not 250 with 0. A missing side of the point is accepted, a
  // comma, a second point or an exponent is not. The last text is refused for its 19 digits,
  // although 64 bits could hold it.
  const Case kCases[] = {
      {"250.000", true, 250000, 3}, {" -12.5 ", true, -125, 1}, {"+3", true, 3, 0},
      {".25", true, 25, 2},         {"7.", true, 7, 0},         {"1,5", false, 0, 0},
      {"1.000.000", false, 0, 0},   {"1e3", false, 0, 0},       {"", false, 0, 0},
      {"-", false, 0, 0},           {"1234567890123456789", false, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto value = Decimal::Parse(c.text);
    ASSERT_EQ(value.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(value->Units(), c.units);
    EXPECT_EQ(value->Digits(), c.digits);
  }
}

TEST(GaebDecimal, RescalesHalfAwayFromZeroAndWritesFixedDigits) {
  struct Case {
    std::string_view text;
    int digits;
    std::string_view expected;
  };
  // "2.005" is 2005 units with 3 digits and becomes 201 with 2; "-0.004" shrinks to zero and loses
  // its sign.
  const Case kCases[] = {
      {"2.005", 2, "2.01"},  {"-2.005", 2, "-2.01"}, {"2.004", 2, "2.00"}, {"8123.75", 3, "8123.750"},
      {"0.4", 0, "0"},       {"-0.004", 2, "0.00"},  {"12", 2, "12.00"},   {"0.05", 3, "0.050"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Decimal::Parse(c.text)->Rescaled(c.digits).ToString(), c.expected);
  }
  // Equality goes by value, so 150 with 2 digits equals 15 with 1.
  EXPECT_EQ(*Decimal::Parse("1.50"), *Decimal::Parse("1.5"));
}

}  // namespace
}  // namespace platform::gaeb
