// UTC to local time through the C library's zone rules.
#include "tender/signer/lib/util/date_texts.h"

#include <cstdio>
#include <ctime>

namespace tenmark {

// Converts a UTC time to local time by way of a time_t, and builds zero-padded numbers. The fields
// go through timegm, which reads them as UTC, and localtime_r then applies the zone rules.
DateTime utcToLocal(const DateTime& utc, bool convert) {
  if (!convert) return utc;
  std::tm fields{};
  fields.tm_sec = utc.second;
  fields.tm_min = utc.minute;
  fields.tm_hour = utc.hour;
  fields.tm_mday = utc.day;
  // std::tm counts months from 0 and years from 1900, so January 2026 is 0 and 126; both shifts
  // are undone below.
  fields.tm_mon = utc.month - 1;
  fields.tm_year = utc.year - 1900;
  const std::time_t instant = timegm(&fields);
  std::tm local{};
  if (instant == static_cast<std::time_t>(-1) || !localtime_r(&instant, &local)) return utc;
  DateTime out{};
  out.second = static_cast<uint8_t>(local.tm_sec);
  out.minute = static_cast<uint8_t>(local.tm_min);
  out.hour = static_cast<uint8_t>(local.tm_hour);
  out.day = static_cast<uint8_t>(local.tm_mday);
  out.month = static_cast<uint16_t>(local.tm_mon + 1);
  out.year = static_cast<uint16_t>(local.tm_year + 1900);
  return out;
}

std::string formatZeroPadded(int value, int width) {
  char format[32];
  // The doubled percent sign leaves one in the built format: width 4 turns 7 into "0007".
  std::snprintf(format, sizeof format, "%%%d.%dd", width, width);
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace tenmark
