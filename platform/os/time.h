// System and local time, FILETIME arithmetic and time zones, on the C library's tz database.
//
// Local time follows TZ (or /etc/localtime) with the rules in force on each date, so a summer
// date gets summer time even in winter; TZ is re-read on every call (within a ZoneReadOnce
// scope, once). Ambiguous and non-existent local times, wherever a local time becomes UTC:
//  - a non-existent local time (in the gap when clocks go forward) moves forward by the gap:
//    02:30 on the day Berlin starts summer time is 01:30 UTC, which reads 03:30 local;
//  - an ambiguous local time (repeated when clocks go back) is taken as standard time:
//    02:30 on the day Berlin ends summer time is 01:30 UTC (CET), not 00:30 UTC (CEST).
//    Where both readings are standard time or both daylight time, the later instant wins.
//
// SYSTEMTIME input is checked: wYear 1601-30828, wMonth 1-12, wDay within the month (leap years
// counted), wHour < 24, wMinute < 60, wSecond < 60, wMilliseconds < 1000; wDayOfWeek is ignored
// on input and set on output. A failing call returns FALSE with ERROR_INVALID_PARAMETER, also
// for a null pointer, a FILETIME above 0x7FFFFFFFFFFFFFFF, or a result outside that range.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

// A zone as Windows describes it. Bias is UTC minus local standard time in minutes (Berlin:
// -60); local time is UTC - (Bias + StandardBias) or UTC - (Bias + DaylightBias).
// DaylightDate is when daylight time starts, as local standard time; StandardDate is when it
// ends, as local daylight time. A date with wYear 0 is a yearly rule: wMonth, wDayOfWeek
// (0 = Sunday), wDay the occurrence 1-5 (5 = last), wHour/wMinute/wSecond. A date with a year
// applies to that year only. wMonth 0 in either date: no daylight time.
struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

// The current time in UTC / local time, to the millisecond. A null pointer is ignored.
QEM_PLATFORM_API void GetSystemTime(LPSYSTEMTIME lpSystemTime) noexcept;
QEM_PLATFORM_API void GetLocalTime(LPSYSTEMTIME lpSystemTime) noexcept;
QEM_PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) noexcept;

// Calendar fields <-> 100 ns ticks since 1601-01-01, with no zone applied.
QEM_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime,
                                           LPFILETIME lpFileTime) noexcept;
QEM_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime,
                                           LPSYSTEMTIME lpSystemTime) noexcept;

// UTC <-> local FILETIME with the rules of that date (Windows applies today's offset to every
// date; here a July file time always reads in summer time).
QEM_PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime,
                                              LPFILETIME lpLocalFileTime) noexcept;
QEM_PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime,
                                              LPFILETIME lpFileTime) noexcept;

// UTC <-> local SYSTEMTIME in the given zone; null means the process's zone (tz database).
// A zone with bad rules (month, occurrence, day of week or time out of range, or an offset
// beyond a day) gives ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                                      const SYSTEMTIME* lpUniversalTime,
                                                      LPSYSTEMTIME lpLocalTime) noexcept;
QEM_PLATFORM_API BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                                      const SYSTEMTIME* lpLocalTime,
                                                      LPSYSTEMTIME lpUniversalTime) noexcept;

// The process's zone as this year's rule: offsets, yearly transition dates (a "last Sunday"
// when the transition falls in the month's last week) and the zone abbreviations ("CET",
// "CEST"). Returns TIME_ZONE_ID_DAYLIGHT or _STANDARD for the current time, _UNKNOWN for a
// zone without daylight time this year, _INVALID with ERROR_INVALID_PARAMETER for null.
// Past years may have had other rules: pass a null zone to the conversions for those.
QEM_PLATFORM_API DWORD
GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) noexcept;

// -1, 0 or 1 as the first time is earlier, equal or later.
QEM_PLATFORM_API LONG CompareFileTime(const FILETIME* lpFileTime1,
                                      const FILETIME* lpFileTime2) noexcept;

// Milliseconds since boot, monotonic (suspend included); GetTickCount wraps after 49.7 days.
QEM_PLATFORM_API DWORD GetTickCount() noexcept;
QEM_PLATFORM_API ULONGLONG GetTickCount64() noexcept;

namespace platform {

// time_t seconds <-> FILETIME. nullopt for a time before 1601 or beyond the FILETIME range;
// FileTimeToTimeT rounds towards the past.
QEM_PLATFORM_API std::optional<FILETIME> TimeTToFileTime(std::time_t t) noexcept;
QEM_PLATFORM_API std::time_t FileTimeToTimeT(const FILETIME& ft) noexcept;

// system_clock <-> FILETIME. nullopt where the other side cannot hold the value (the clock's
// nanoseconds reach only about 1678-2262); sub-tick parts are rounded towards the past.
QEM_PLATFORM_API std::optional<FILETIME> TimePointToFileTime(
    std::chrono::system_clock::time_point tp) noexcept;
QEM_PLATFORM_API std::optional<std::chrono::system_clock::time_point> FileTimeToTimePoint(
    const FILETIME& ft) noexcept;

// UTC <-> the process's local time, with the rules for ambiguous and non-existent local times
// above. false with ERROR_INVALID_PARAMETER for invalid fields.
QEM_PLATFORM_API bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) noexcept;
QEM_PLATFORM_API bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) noexcept;

// While one lives on a thread, that thread's conversions read TZ (and the zone file) once, when
// the first of them runs, instead of on every call: a listing of many times shows them all in
// one zone, without a check of the zone file per time. Scopes nest; the outermost one counts.
class QEM_PLATFORM_API ZoneReadOnce {
 public:
  ZoneReadOnce() noexcept;
  ~ZoneReadOnce();
  ZoneReadOnce(const ZoneReadOnce&) = delete;
  ZoneReadOnce& operator=(const ZoneReadOnce&) = delete;
};

}  // namespace platform
