// CqemTime::FormatPdfDate: the date text of PDF signatures (/M), with the real offset of the
// instant, so a summer date in a zone with daylight time carries its summer offset.
#include <cstdio>
#include <ctime>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"

namespace {

// Seconds of a calendar time read as UTC.
long long CalendarSeconds(const SYSTEMTIME& t) {
  std::tm fields{};
  fields.tm_year = t.wYear - 1900;
  fields.tm_mon = t.wMonth - 1;
  fields.tm_mday = t.wDay;
  fields.tm_hour = t.wHour;
  fields.tm_min = t.wMinute;
  fields.tm_sec = t.wSecond;
  return static_cast<long long>(timegm(&fields));
}

}  // namespace

DWORD CqemTime::FormatPdfDate(CqemString& out, const char* pattern) const {
  if (GetKind() != 0) return QEM_E_INVALID_PARAMETER;
  if (pattern) return QEM_S_OK;
  SYSTEMTIME utc{};
  if (!CqemSucceeded(GetUniversalTime(utc))) return QEM_E_INVALID_PARAMETER;
  const SYSTEMTIME local = Local();
  // The bias in the system's sense: minutes to add to local time to reach UTC.
  const long long bias = (CalendarSeconds(utc) - CalendarSeconds(local)) / 60;
  const long long magnitude = bias < 0 ? -bias : bias;
  char text[80];  // room for any value of the fields: nothing is ever cut
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u%c%02lld'%02lld'", local.wYear, local.wMonth, local.wDay,
                local.wHour, local.wMinute, local.wSecond, bias < 0 ? '+' : '-', magnitude / 60, magnitude % 60);
  out.Append(text);
  return QEM_S_OK;
}
