// Local calendar time from and to time_t.
#include "tender/libs/util/date_time.h"

#include <cstdio>

// A test program may define pelmoTestClock (exported from its executable) to run the libraries
// on a clock of its own; anywhere else the symbol is absent and the system clock counts.
extern "C" __attribute__((weak, visibility("default"))) long long pelmoTestClock(void);

namespace pelmo::DateTimeOps {
namespace {

// tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 126 become month 1 and year
// 2026. toTime undoes both shifts.
DateTime fromTm(const std::tm& tm) {
  DateTime v{};
  v.second = static_cast<uint8_t>(tm.tm_sec);
  v.minute = static_cast<uint8_t>(tm.tm_min);
  v.hour = static_cast<uint8_t>(tm.tm_hour);
  v.day = static_cast<uint8_t>(tm.tm_mday);
  v.month = static_cast<uint16_t>(tm.tm_mon + 1);
  v.year = static_cast<uint16_t>(tm.tm_year + 1900);
  return v;
}

}  // namespace

std::time_t currentTime() {
  // An undefined weak function has a null address, so this asks whether the symbol exists, not
  // what it returns.
  if (pelmoTestClock) return static_cast<std::time_t>(pelmoTestClock());
  return std::time(nullptr);
}

DateTime now() {
  DateTime v{};
  setFromTime(v, -1);
  return v;
}

void setFromTime(DateTime& value, std::time_t t) {
  if (t == -1) t = currentTime();
  std::tm tm{};
  // localtime_r fills the tm given here and not a buffer shared by the process, so another
  // thread's conversion cannot overwrite it.
  if (!localtime_r(&t, &tm)) {
    value = DateTime{};
    return;
  }
  value = fromTm(tm);
}

std::time_t toTime(const DateTime& value) {
  std::tm tm{};
  tm.tm_year = value.year - 1900;
  tm.tm_mon = value.month - 1;
  tm.tm_mday = value.day;
  tm.tm_hour = value.hour;
  tm.tm_min = value.minute;
  tm.tm_sec = value.second;
  // With -1 mktime itself decides whether daylight saving time applies on that date; a fixed 0
  // would shift summer times by an hour in zones that have it.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The sum is made on time_t, so carries need no code here: 31.12.2025 23:59:58 plus 5 gives
// 01.01.2026 00:00:03.
void addSeconds(DateTime& value, int seconds) { setFromTime(value, toTime(value) + seconds); }

// Only the sign orders two times; the size is the difference of one field, not a duration.
// 01.01.2026 against 31.12.2025 gives 1, from the years alone. Both pointers must be set.
int compare(const DateTime* a, const DateTime* b) {
  if (a->year != b->year) return int(a->year) - int(b->year);
  if (a->month != b->month) return int(a->month) - int(b->month);
  if (a->day != b->day) return int(a->day) - int(b->day);
  if (a->hour != b->hour) return int(a->hour) - int(b->hour);
  if (a->minute != b->minute) return int(a->minute) - int(b->minute);
  return int(a->second) - int(b->second);
}

DateTime toUTC(const DateTime& value) {
  const std::time_t t = toTime(value);
  std::tm tm{};
  // A value that mktime or gmtime_r cannot convert comes back unchanged.
  if (t == -1 || !gmtime_r(&t, &tm)) return value;
  return fromTm(tm);
}

}  // namespace pelmo::DateTimeOps

namespace pelmo {

bool isNoTime(const DateTime& v) {
  return !v.second && !v.minute && !v.hour && !v.day && !v.month && !v.year;
}

std::string formatDateTime(const DateTime& v) {
  if (isNoTime(v)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%2.2d.%2.2d.%4.4d %2.2d:%2.2d:%2.2d", v.day, v.month, v.year, v.hour, v.minute,
                v.second);
  return text;
}

std::string formatIsoDateTime(const DateTime& v) {
  if (isNoTime(v)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d", v.year, v.month, v.day, v.hour, v.minute,
                v.second);
  return text;
}

}  // namespace pelmo
