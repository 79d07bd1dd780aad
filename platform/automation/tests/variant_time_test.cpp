// DATE <-> SYSTEMTIME: the epoch, days before it, leap years, range ends and rounding.
#include "platform/automation/variant_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A table of matching DATE and SYSTEMTIME values is run through both conversions, and separate
// tests cover rounding and refused input. The whole part of a DATE counts days from 1899-12-30,
// and the fraction is a time of day that runs forward even when the number is negative: -1.25 is
// 29 December at 06:00, not 28 December at 18:00.
struct TimeCase {
  const char* name;
  DATE date;
  SYSTEMTIME time;  // wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds
};

const TimeCase kCases[] = {
    {"epoch", 0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
    {"noon after the epoch", 1.5, {1899, 12, 0, 31, 12, 0, 0, 0}},
    {"before the epoch, time forward", -1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
    {"two days before", -2.75, {1899, 12, 4, 28, 18, 0, 0, 0}},
    {"1900 is not a leap year", 60.0, {1900, 2, 3, 28, 0, 0, 0, 0}},
    {"and continues with March", 61.0, {1900, 3, 4, 1, 0, 0, 0, 0}},
    {"2000 is a leap year", 36585.0, {2000, 2, 2, 29, 0, 0, 0, 0}},
    {"unix epoch", 25569.0, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {"first day", -657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
    {"last second", 2958465.0 + 86399.0 / 86400.0, {9999, 12, 5, 31, 23, 59, 59, 0}},
};

}  // namespace

TEST(VariantTime, ConvertsBothWays) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SYSTEMTIME st{};
    ASSERT_EQ(VariantTimeToSystemTime(c.date, &st), TRUE);
    EXPECT_EQ(st.wYear, c.time.wYear);
    EXPECT_EQ(st.wMonth, c.time.wMonth);
    EXPECT_EQ(st.wDay, c.time.wDay);
    EXPECT_EQ(st.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(st.wHour, c.time.wHour);
    EXPECT_EQ(st.wMinute, c.time.wMinute);
    EXPECT_EQ(st.wSecond, c.time.wSecond);
    SYSTEMTIME in = c.time;
    DATE date = 0;
    ASSERT_EQ(SystemTimeToVariantTime(&in, &date), TRUE);
    // The tolerance of 1e-9 days is under a tenth of a millisecond.
    EXPECT_NEAR(date, c.date, 1e-9);
  }
}

TEST(VariantTime, RoundsToTheSecondAndIgnoresMilliseconds) {
  SYSTEMTIME st{};
  // 23:59:59.6 rounds into the next day.
  ASSERT_EQ(VariantTimeToSystemTime(36526.0 - 0.4 / 86400.0, &st), TRUE);
  // The input lies 0.4 seconds before 2000-01-01, so rounding has to carry through the minute,
  // hour, day, month and year.
  EXPECT_EQ(st.wYear, 2000);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wMilliseconds, 0);

  // The weekday is given as 0 although this day was a Saturday, so success also shows that
  // wDayOfWeek is not checked.
  SYSTEMTIME withMs{2000, 1, 0, 1, 0, 0, 1, 999};
  DATE date = 0;
  ASSERT_EQ(SystemTimeToVariantTime(&withMs, &date), TRUE);
  EXPECT_NEAR(date, 36526.0 + 1.0 / 86400.0, 1e-12);
}

TEST(VariantTime, RejectsValuesOutOfRange) {
  SYSTEMTIME st{};
  // One day before the first accepted day; the next line is one day after the last.
  EXPECT_EQ(VariantTimeToSystemTime(-657435.0, &st), FALSE);
  EXPECT_EQ(VariantTimeToSystemTime(2958466.0, &st), FALSE);
  EXPECT_EQ(VariantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), &st), FALSE);
  EXPECT_EQ(VariantTimeToSystemTime(0, nullptr), FALSE);

  // Each entry breaks one rule: year below 100 or above 9999, 29 February in 2001, month 0, day 0,
  // hour 24, minute 60, second 60.
  const SYSTEMTIME bad[] = {
      {99, 12, 0, 31, 0, 0, 0, 0},  {10000, 1, 0, 1, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0},
      {2000, 0, 0, 1, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0}, {2000, 1, 0, 1, 0, 0, 60, 0},
  };
  for (SYSTEMTIME b : bad) {
    DATE date = 0;
    EXPECT_EQ(SystemTimeToVariantTime(&b, &date), FALSE)
        << b.wYear << "-" << b.wMonth << "-" << b.wDay;
  }
}
