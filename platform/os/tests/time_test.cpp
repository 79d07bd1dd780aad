// Time: FILETIME arithmetic, field checks, and local time in Berlin checked on its transition days.
#include "platform/os/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "platform/os/last_error.h"

namespace {

// Narrows without checking, so that month 13 or hour 24 reaches the function under test as given.
// The day of week stays 0 whatever the date, which is why tests compare dates through Text.
SYSTEMTIME Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// Fields as text, so a mismatch reads as a date; the day of week is left out.
std::string Text(const SYSTEMTIME& st) {
  // Seven WORD fields of at most five digits, six separators and the terminator come to 42
  // characters, so even nonsense fields fit.
  char s[48];
  std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  return s;
}

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. {5, 0}
// gives 5 and {0, 1} gives 4294967296, in units of 100 ns.
ULONGLONG Ticks(const FILETIME& ft) {
  return (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// The inverse of Ticks; the initialisers follow the member order of FILETIME, low half first.
FILETIME FromTicks(ULONGLONG ticks) {
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Leaves wYear at 0, which marks a rule that recurs each year; wDay then counts weekdays within
// the month, with 5 for the last one. Rule(3, 0, 5, 2) is the last Sunday of March at 02:00.
SYSTEMTIME Rule(int month, int dayOfWeek, int occurrence, int hour) {
  SYSTEMTIME rule{};
  rule.wMonth = static_cast<WORD>(month);
  rule.wDayOfWeek = static_cast<WORD>(dayOfWeek);
  rule.wDay = static_cast<WORD>(occurrence);
  rule.wHour = static_cast<WORD>(hour);
  return rule;
}

// Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative.
// With a bias of -60, winter is UTC+1, and the further -60 of daylight time makes summer UTC+2.
// The daylight start is given in standard time and the standard start in daylight time.
TIME_ZONE_INFORMATION Zone(LONG bias, const SYSTEMTIME& daylightStart,
                           const SYSTEMTIME& standardStart) {
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = bias;
  tz.DaylightBias = -60;
  tz.DaylightDate = daylightStart;
  tz.StandardDate = standardStart;
  return tz;
}

// Every test here runs in a named zone and leaves TZ as it found it.
class LocalTime : public testing::Test {
 protected:
  void SetUp() override {
    // The optional keeps a TZ that was unset apart from one set to an empty string, so TearDown
    // can restore either.
    if (const char* tz = std::getenv("TZ")) m_savedTz = tz;
    Use("Europe/Berlin");
  }
  void TearDown() override {
    if (m_savedTz)
      setenv("TZ", m_savedTz->c_str(), 1);
    else
      unsetenv("TZ");
    // Needed after both branches: the C library holds the zone it has parsed, and changing the
    // environment alone would leave the test's zone in force for later tests.
    tzset();
  }
  // Switches the environment and the C library's parsed zone together. Tests may call it
  // repeatedly, since TearDown restores what SetUp saved and not the zone before the last switch.
  static void Use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> m_savedTz;
};

TEST(Time, FileTimeEpochAndKnownValues) {
  struct Case {
    SYSTEMTIME fields;
    ULONGLONG ticks;
    WORD dayOfWeek;
  };
  // Ticks count from 1601: the Unix epoch lies 134774 days later, and 134774 * 864000000000 is
  // 116444736000000000. The last case takes 5807 off the largest signed value to reach a whole
  // millisecond, as the fields can hold nothing finer.
  const Case kCases[] = {
      {Fields(1601, 1, 1), 0, 1},                                        // the epoch, a Monday
      {Fields(1970, 1, 1), 116444736000000000ull, 4},                    // Unix epoch, Thursday
      {Fields(2024, 3, 5, 8, 7, 6), 133540996260000000ull, 2},           // Tuesday
      {Fields(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ull, 2},  // leap day of a 400 year
      {Fields(30828, 9, 14, 2, 48, 5, 477), 0x7FFFFFFFFFFFFFFFull - 5807, 4},  // the last ms
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Text(c.fields));
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.fields, &ft));
    EXPECT_EQ(Ticks(ft), c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Text(back), Text(c.fields));
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
  }
  // Sub-millisecond ticks are dropped, the day of week on input is ignored.
  const FILETIME withTicks = FromTicks(133540996260000000ull + 12345);
  SYSTEMTIME st{};
  // 12345 ticks are 1.2345 ms, so the fields end in .001.
  ASSERT_TRUE(FileTimeToSystemTime(&withTicks, &st));
  EXPECT_EQ(Text(st), "2024-03-05 08:07:06.001");
  SYSTEMTIME wrongWeekday = Fields(2024, 3, 5, 8, 7, 6);
  wrongWeekday.wDayOfWeek = 6;
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&wrongWeekday, &ft));
  EXPECT_EQ(Ticks(ft), 133540996260000000ull);

  // One more than the largest signed 64-bit value, hence the first with its top bit set.
  const FILETIME tooLarge = FromTicks(0x8000000000000000ull);
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Time, RejectsInvalidFields) {
  struct Case {
    const char* name;
    SYSTEMTIME fields;
  };
  // Most cases lie one step outside a limit. 1900 is no leap year because it divides by 100 but
  // not by 400, and the last case is the first whole second after 02:48:05.477, the end of the
  // range.
  const Case kCases[] = {
      {"month 0", Fields(2024, 0, 1)},
      {"month 13", Fields(2024, 13, 1)},
      {"day 0", Fields(2024, 1, 0)},
      {"April 31", Fields(2024, 4, 31)},
      {"February 30 in a leap year", Fields(2024, 2, 30)},
      {"February 29 in 2023", Fields(2023, 2, 29)},
      {"February 29 in 1900", Fields(1900, 2, 29)},
      {"hour 24", Fields(2024, 1, 1, 24)},
      {"minute 60", Fields(2024, 1, 1, 0, 60)},
      {"second 60", Fields(2024, 1, 1, 0, 0, 60)},
      {"millisecond 1000", Fields(2024, 1, 1, 0, 0, 0, 1000)},
      {"year 1600", Fields(1600, 12, 31)},
      {"past the last FILETIME", Fields(30828, 9, 14, 2, 48, 6)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FILETIME ft{};
    SYSTEMTIME out{};
    // Cleared before each call whose code is checked, so that an error left by an earlier call
    // can't stand in for this one.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&c.fields, &ft));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &c.fields, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &c.fields, &out));
    EXPECT_FALSE(platform::UtcToLocal(c.fields, out));
  }
  // The counterpart to the February cases above: a check that refused every 29 February would pass
  // those but fail here. 2000 divides by 400 and so keeps its leap day.
  for (const SYSTEMTIME& leapDay :
       {Fields(2024, 2, 29), Fields(2000, 2, 29), Fields(1604, 2, 29)}) {
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&leapDay, &ft)) << Text(leapDay);
  }
  const SYSTEMTIME valid = Fields(2024, 1, 1);
  FILETIME ft{};
  // The other argument is valid in each call, so only the null pointer can be the cause of the
  // failure.
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, &ft));
  EXPECT_FALSE(SystemTimeToFileTime(&valid, nullptr));
  EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &ft));

  // The first four zones each spoil one value of an otherwise good rule pair. The last has month 0
  // in both rules, meaning no daylight time, so its bias of more than 33 hours is the only thing
  // left to refuse.
  const TIME_ZONE_INFORMATION badZones[] = {
      Zone(-60, Rule(13, 0, 5, 2), Rule(10, 0, 5, 3)),  // month 13
      Zone(-60, Rule(3, 7, 5, 2), Rule(10, 0, 5, 3)),   // day of week 7
      Zone(-60, Rule(3, 0, 6, 2), Rule(10, 0, 5, 3)),   // occurrence 6
      Zone(-60, Rule(3, 0, 5, 24), Rule(10, 0, 5, 3)),  // hour 24
      Zone(-2000, Rule(0, 0, 0, 0), Rule(0, 0, 0, 0)),  // more than a day off UTC
  };
  for (const auto& tz : badZones) {
    SYSTEMTIME out{};
    SetLastError(0);
    // The date was taken from the valid fields above, so a refusal can only come from the zone.
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&tz, &valid, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(LocalTime, BerlinUtcToLocalWinterSummerAndTransitions) {
  TIME_ZONE_INFORMATION berlin{};
  // Captures the current zone as a rule, so that each case can run both with the zone passed in
  // and with nullptr, which stands for the current zone, and must give the same answer.
  GetTimeZoneInformation(&berlin);
  struct Case {
    SYSTEMTIME utc;
    SYSTEMTIME local;
  };
  const Case kCases[] = {
      {Fields(2024, 1, 15, 12, 0), Fields(2024, 1, 15, 13, 0)},                  // winter: UTC+1
      {Fields(2024, 7, 15, 12, 0, 0, 250), Fields(2024, 7, 15, 14, 0, 0, 250)},  // summer: UTC+2
      // Last Sunday of March: 01:00 UTC clocks go from 02:00 to 03:00.
      {Fields(2024, 3, 31, 0, 59, 59), Fields(2024, 3, 31, 1, 59, 59)},
      {Fields(2024, 3, 31, 1, 0, 0), Fields(2024, 3, 31, 3, 0, 0)},
      // Last Sunday of October: 01:00 UTC clocks go from 03:00 back to 02:00.
      {Fields(2024, 10, 27, 0, 59, 59), Fields(2024, 10, 27, 2, 59, 59)},
      {Fields(2024, 10, 27, 1, 0, 0), Fields(2024, 10, 27, 2, 0, 0)},
      {Fields(2023, 12, 31, 23, 30), Fields(2024, 1, 1, 0, 30)},  // into the next year
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Text(c.utc));
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
    EXPECT_EQ(Text(local), Text(c.local));
    // The same variable is written again by each of the three conversions, and is compared after
    // each one before the next overwrites it.
    ASSERT_TRUE(platform::UtcToLocal(c.utc, local));
    EXPECT_EQ(Text(local), Text(c.local));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&berlin, &c.utc, &local));
    EXPECT_EQ(Text(local), Text(c.local));

    // The table holds winter and summer times, so the file time conversion must use the offset in
    // force at the time converted; one fixed offset could not satisfy both.
    FILETIME utcFt{}, localFt{}, expected{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utcFt));
    ASSERT_TRUE(SystemTimeToFileTime(&c.local, &expected));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utcFt, &localFt));
    EXPECT_EQ(Ticks(localFt), Ticks(expected));
  }
}

TEST_F(LocalTime, BerlinLocalToUtcGapAndRepeatedHour) {
  TIME_ZONE_INFORMATION berlin{};
  GetTimeZoneInformation(&berlin);
  struct Case {
    const char* name;
    SYSTEMTIME local;
    SYSTEMTIME utc;
  };
  // On 31 March 02:30 does not exist; read with the winter offset it is 01:30 UTC, which a clock
  // shows as 03:30. On 27 October 02:30 happens twice, at 00:30 and 01:30 UTC, and the later,
  // standard one is chosen. So UTC times from 00:00 up to 01:00 on that day do not survive a round
  // trip through local time.
  const Case kCases[] = {
      {"winter", Fields(2024, 1, 15, 13, 0), Fields(2024, 1, 15, 12, 0)},
      {"summer", Fields(2024, 7, 15, 14, 0, 0, 123), Fields(2024, 7, 15, 12, 0, 0, 123)},
      {"before the gap", Fields(2024, 3, 31, 1, 59, 59), Fields(2024, 3, 31, 0, 59, 59)},
      {"gap start moves forward", Fields(2024, 3, 31, 2, 0), Fields(2024, 3, 31, 1, 0)},
      {"in the gap moves forward", Fields(2024, 3, 31, 2, 30), Fields(2024, 3, 31, 1, 30)},
      {"after the gap", Fields(2024, 3, 31, 3, 0), Fields(2024, 3, 31, 1, 0)},
      {"summer time before the repeat", Fields(2024, 10, 27, 1, 59, 59),
       Fields(2024, 10, 26, 23, 59, 59)},
      {"repeated hour is standard time", Fields(2024, 10, 27, 2, 0), Fields(2024, 10, 27, 1, 0)},
      {"repeated half hour", Fields(2024, 10, 27, 2, 30), Fields(2024, 10, 27, 1, 30)},
      {"after the repeat", Fields(2024, 10, 27, 3, 0), Fields(2024, 10, 27, 2, 0)},
      {"2023 transition day", Fields(2023, 3, 26, 2, 30), Fields(2023, 3, 26, 1, 30)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SYSTEMTIME utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &utc));
    EXPECT_EQ(Text(utc), Text(c.utc));
    ASSERT_TRUE(platform::LocalToUtc(c.local, utc));
    EXPECT_EQ(Text(utc), Text(c.utc));
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&berlin, &c.local, &utc));
    EXPECT_EQ(Text(utc), Text(c.utc));

    // The file time route has to settle the gap and the repeated hour in the same way as the field
    // route.
    FILETIME localFt{}, utcFt{}, expected{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.local, &localFt));
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &expected));
    ASSERT_TRUE(LocalFileTimeToFileTime(&localFt, &utcFt));
    EXPECT_EQ(Ticks(utcFt), Ticks(expected));
  }
}

// Inside a ZoneReadOnce a changed TZ is not read again; outside one, every call reads it.
TEST_F(LocalTime, ZoneReadOnceKeepsTheZoneOfItsFirstConversion) {
  const SYSTEMTIME utc = Fields(2024, 1, 15, 12, 0);
  // Converts one fixed instant, so the hour alone tells which zone was used: 13 for Berlin and 21
  // for JST-9.
  const auto localHour = [&] {
    SYSTEMTIME local{};
    EXPECT_TRUE(platform::UtcToLocal(utc, local));
    return local.wHour;
  };
  {
    const platform::ZoneReadOnce outer;
    EXPECT_EQ(localHour(), 13);  // Berlin, read here
    // Comes after the first conversion on purpose: the scope holds the zone read by that
    // conversion, so an earlier change would be the one picked up.
    setenv("TZ", "JST-9", 1);
    {
      // A nested scope neither reads the zone afresh nor, when it ends, releases the zone held by
      // the outer one; the check after its block covers the second half.
      const platform::ZoneReadOnce inner;
      EXPECT_EQ(localHour(), 13);
    }
    EXPECT_EQ(localHour(), 13);
  }
  EXPECT_EQ(localHour(), 21);  // UTC+9 once the scope has ended
  {
    const platform::ZoneReadOnce again;
    // TZ is still JST-9 when the scope is built. Getting 13 afterwards shows that building the
    // scope reads nothing.
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_EQ(localHour(), 13);  // a new scope reads the zone at its first conversion
    setenv("TZ", "JST-9", 1);
    EXPECT_EQ(localHour(), 13);
  }
}

TEST_F(LocalTime, TimeZoneInformationDescribesTheZone) {
  // Prints the raw rule fields with the year first; a year of 0 shows that the rule recurs and is
  // not a single date.
  const auto rule = [](const SYSTEMTIME& r) {
    char s[64];
    std::snprintf(s, sizeof s, "%u %u %u %u %02u:%02u:%02u", r.wYear, r.wMonth, r.wDayOfWeek,
                  r.wDay, r.wHour, r.wMinute, r.wSecond);
    return std::string(s);
  };
  struct Case {
    const char* zone;
    LONG bias;
    LONG daylightBias;
    std::u16string standardName, daylightName;
    std::string daylightStart;  // year, month, day of week, occurrence, local standard time
    std::string standardStart;  // the same, in local daylight time
  };
  const Case kCases[] = {
      // Last Sunday of March 02:00 CET to last Sunday of October 03:00 CEST.
      {"Europe/Berlin", -60, -60, u"CET", u"CEST", "0 3 0 5 02:00:00", "0 10 0 5 03:00:00"},
      // Second Sunday of March to first Sunday of November, 02:00 each.
      {"America/New_York", 300, -60, u"EST", u"EDT", "0 3 0 2 02:00:00", "0 11 0 1 02:00:00"},
      // Summer across the new year: first Sunday of October to first Sunday of April.
      {"Australia/Sydney", -600, -60, u"AEST", u"AEDT", "0 10 0 1 02:00:00", "0 4 0 1 03:00:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.zone);
    // Has to come before the query, and also before localtime_r below, which supplies the expected
    // answer for the same zone.
    Use(c.zone);
    TIME_ZONE_INFORMATION tz{};
    const DWORD id = GetTimeZoneInformation(&tz);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Which half of the year it is depends on the day the test runs, so the expected id comes from
    // the C library and not from the table.
    EXPECT_EQ(id, tm.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(tz.Bias, c.bias);
    EXPECT_EQ(tz.StandardBias, 0);
    EXPECT_EQ(tz.DaylightBias, c.daylightBias);
    EXPECT_EQ(std::u16string(tz.StandardName), c.standardName);
    EXPECT_EQ(std::u16string(tz.DaylightName), c.daylightName);
    EXPECT_EQ(rule(tz.DaylightDate), c.daylightStart);
    EXPECT_EQ(rule(tz.StandardDate), c.standardStart);
  }

  Use("Asia/Tokyo");
  TIME_ZONE_INFORMATION tz{};
  // A zone without daylight time reports UNKNOWN, not STANDARD, and month 0 in its rule says that
  // there is no transition.
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, -540);
  EXPECT_EQ(tz.DaylightDate.wMonth, 0);
  EXPECT_EQ(std::u16string(tz.StandardName), u"JST");
  Use("UTC");
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, 0);

  SetLastError(0);
  // A failure needs its own value here, because UNKNOWN is a valid answer for zones such as Tokyo
  // and UTC.
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A zone given as a rule must agree with the tz database through a whole year, both ways,
// gaps and repeated hours included; Sydney runs its summer across the new year.
TEST_F(LocalTime, RuleZonesAgreeWithTheDatabase) {
  // Read while SetUp's Berlin is still the current zone; the loop below switches to others.
  TIME_ZONE_INFORMATION berlin{};
  GetTimeZoneInformation(&berlin);
  const struct {
    const char* name;
    TIME_ZONE_INFORMATION rule;
  } kZones[] = {
      {"Europe/Berlin", berlin},
      {"America/New_York", Zone(300, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2))},
      {"Australia/Sydney", Zone(-600, Rule(10, 0, 1, 2), Rule(4, 0, 1, 3))},
  };
  FILETIME start{};
  const SYSTEMTIME newYear = Fields(2024, 1, 1);
  ASSERT_TRUE(SystemTimeToFileTime(&newYear, &start));
  // 15 * 60 seconds of 10,000,000 ticks make 9,000,000,000 ticks. The loop takes 96 such steps a
  // day for 366 days, as 2024 is a leap year.
  constexpr ULONGLONG kStep = 15 * 60 * 10'000'000ull;  // every quarter hour hits each transition
  for (const auto& zone : kZones) {
    SCOPED_TRACE(zone.name);
    // The nullptr conversions below follow the current zone, so it must be the one that the rule
    // describes.
    Use(zone.name);
    // Stops the walk after about five differences; a wrong rule could otherwise report thousands
    // of failures for one cause.
    int mismatches = 0;
    for (ULONGLONG t = Ticks(start); t < Ticks(start) + 366 * 96 * kStep && mismatches < 5;
         t += kStep) {
      SYSTEMTIME in{}, fromDatabase{}, fromRule{};
      const FILETIME ft = FromTicks(t);
      ASSERT_TRUE(FileTimeToSystemTime(&ft, &in));
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &in, &fromDatabase));
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone.rule, &in, &fromRule));
      if (Text(fromDatabase) != Text(fromRule)) ++mismatches;
      EXPECT_EQ(Text(fromDatabase), Text(fromRule)) << "UTC " << Text(in);
      // The same fields are now read as local time, so the walk also lands on times inside the gap
      // and the repeated hour, where both sides must make the same choice.
      ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &in, &fromDatabase));
      ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&zone.rule, &in, &fromRule));
      if (Text(fromDatabase) != Text(fromRule)) ++mismatches;
      EXPECT_EQ(Text(fromDatabase), Text(fromRule)) << "local " << Text(in);
    }
  }
  // A dated rule holds for its year only.
  SYSTEMTIME daylightStart = Fields(2024, 3, 31, 2), standardStart = Fields(2024, 10, 27, 3);
  const TIME_ZONE_INFORMATION dated = Zone(-60, daylightStart, standardStart);
  SYSTEMTIME local{};
  const SYSTEMTIME july2024 = Fields(2024, 7, 15, 12), july2023 = Fields(2023, 7, 15, 12);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&dated, &july2024, &local));
  EXPECT_EQ(Text(local), "2024-07-15 14:00:00.000");
  // 2023 lies outside the dated rule, so July gets the standard offset: 12:00 UTC becomes 13:00
  // and not 14:00.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&dated, &july2023, &local));
  EXPECT_EQ(Text(local), "2023-07-15 13:00:00.000");
}

TEST(Time, TimeTAndChronoConversions) {
  struct Case {
    std::time_t seconds;
    ULONGLONG ticks;
  };
  // The offset between the epochs is 134774 days of 86400 seconds, or 11644473600 seconds, which
  // makes the last case exactly tick 0.
  const Case kCases[] = {
      {0, 116444736000000000ull},
      {1709626026, 133540996260000000ull},  // 2024-03-05 08:07:06 UTC
      {-11644473600, 0},                    // 1601-01-01
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seconds);
    const auto ft = platform::TimeTToFileTime(c.seconds);
    ASSERT_TRUE(ft.has_value());
    EXPECT_EQ(Ticks(*ft), c.ticks);
    // The added ticks stop one short of the next second. In the 1601 case the seconds are
    // negative, and rounding towards zero would give -11644473599 where the floor gives
    // -11644473600.
    EXPECT_EQ(platform::FileTimeToTimeT(FromTicks(c.ticks + 9'999'999)), c.seconds);  // floors
  }
  // One second before 1601 would need a negative tick count; the largest time_t would overflow 64
  // bits once turned into ticks.
  EXPECT_FALSE(platform::TimeTToFileTime(-11644473601).has_value());
  EXPECT_FALSE(platform::TimeTToFileTime(std::numeric_limits<std::time_t>::max()).has_value());

  using namespace std::chrono;
  // 123,456,789 ns are 1,234,567.89 ticks. The fraction is lost on the way in, so the way back
  // ends in 123,456,700 ns.
  const auto tp = system_clock::from_time_t(1709626026) + nanoseconds(123'456'789);
  const auto ft = platform::TimePointToFileTime(tp);
  ASSERT_TRUE(ft.has_value());
  EXPECT_EQ(Ticks(*ft), 133540996260000000ull + 1'234'567);  // 100 ns units, floored
  const auto back = platform::FileTimeToTimePoint(*ft);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, system_clock::from_time_t(1709626026) + nanoseconds(123'456'700));
  // 50 ns before the Unix epoch is minus half a tick, which floors to -1; rounding towards zero
  // would land on the epoch itself.
  const auto beforeUnix =
      platform::TimePointToFileTime(system_clock::time_point{} - nanoseconds(50));
  ASSERT_TRUE(beforeUnix.has_value());
  EXPECT_EQ(Ticks(*beforeUnix), 116444736000000000ull - 1);
  // The clock's nanoseconds do not reach back to 1601 or forward to 30828.
  EXPECT_FALSE(platform::FileTimeToTimePoint(FromTicks(0)).has_value());
  EXPECT_FALSE(platform::FileTimeToTimePoint(FromTicks(0x7FFFFFFFFFFFFFFFull)).has_value());
}

TEST_F(LocalTime, CompareFileTimeAndTheClocks) {
  struct Case {
    FILETIME a, b;
    LONG expected;
  };
  // Members are low half, then high half. The last case has the top bit set in one high half, so a
  // signed comparison would give the opposite order.
  const Case kCases[] = {
      {{5, 0}, {5, 0}, 0},
      {{4, 0}, {5, 0}, -1},
      {{0xFFFFFFFF, 0}, {0, 1}, -1},  // the high word decides
      {{0, 0x80000000}, {0, 0x7FFFFFFF}, 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CompareFileTime(&c.a, &c.b), c.expected);
    EXPECT_EQ(CompareFileTime(&c.b, &c.a), -c.expected);
  }

  // The clocks agree with each other and with the C library.
  FILETIME before{}, after{};
  SYSTEMTIME utc{}, local{};
  // The order of these six readings matters: each outer pair brackets the readings inside it, and
  // the comparisons below rely on that.
  const std::time_t cBefore = std::time(nullptr);
  GetSystemTimeAsFileTime(&before);
  GetSystemTime(&utc);
  GetLocalTime(&local);
  GetSystemTimeAsFileTime(&after);
  const std::time_t cAfter = std::time(nullptr);
  // time() reads the coarse clock, up to a tick behind the precise one: across a second's
  // boundary it can still give the second before.
  EXPECT_GE(platform::FileTimeToTimeT(before), cBefore);
  EXPECT_LE(platform::FileTimeToTimeT(after), cAfter + 1);
  FILETIME utcFt{}, localFt{}, beforeLocal{}, afterLocal{};
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &utcFt));
  ASSERT_TRUE(SystemTimeToFileTime(&local, &localFt));
  ASSERT_TRUE(FileTimeToLocalFileTime(&before, &beforeLocal));
  ASSERT_TRUE(FileTimeToLocalFileTime(&after, &afterLocal));
  // GetSystemTime gives whole milliseconds, so the lower bound is rounded down to a multiple of
  // 10,000 ticks. Without this, a reading taken in the same millisecond as the first could seem to
  // lie before it.
  EXPECT_GE(Ticks(utcFt), Ticks(before) / 10'000 * 10'000);
  EXPECT_LE(Ticks(utcFt), Ticks(after));
  EXPECT_GE(Ticks(localFt), Ticks(beforeLocal) / 10'000 * 10'000);
  EXPECT_LE(Ticks(localFt), Ticks(afterLocal));

  // Monotonic, and GetTickCount is the low half of the same count.
  const ULONGLONG first = GetTickCount64();
  const DWORD low = GetTickCount();
  const ULONGLONG second = GetTickCount64();
  EXPECT_GT(first, 0u);
  EXPECT_GE(second, first);
  // The subtraction wraps at 32 bits, so it holds even if the low half rolls over between the
  // calls: from 0xFFFFFFFE to 1 is 3. The reading lies between the two 64-bit ones, so its
  // distance from the first can't exceed theirs.
  EXPECT_LE(static_cast<DWORD>(low - static_cast<DWORD>(first)), second - first);
}

}  // namespace
