// Calendar arithmetic on 100 ns ticks; local time from the tz database (localtime_r) or a rule.
#include "platform/os/time.h"

#include <time.h>

#include <cstdint>

#include "platform/os/last_error.h"

namespace {

using std::int64_t;
using std::uint64_t;

// Converts between FILETIME ticks, SYSTEMTIME fields, Unix times and local time, with everything
// passing through 64-bit counts. Ticks count 100 ns steps from 1601, while calendar and zone work
// uses signed seconds from 1970, so kUnixEpochSeconds is added or taken away at each crossing. A
// zone is a callable that maps a UTC second to its offset and daylight flag: ProcessZone asks
// localtime_r, RuleZone works from a TIME_ZONE_INFORMATION, and the conversion templates accept
// either. ReadZone has to run before ProcessZone is used, so that a changed TZ is noticed. Results
// outside the tick range are refused rather than wrapped.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr int64_t kUnixEpochTicks = kUnixEpochSeconds * kTicksPerSecond;
// The largest int64_t, so a tick count that passes this limit can be cast to signed without
// changing its value.
constexpr uint64_t kMaxFileTime = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr int64_t kMaxZoneOffset = kSecondsPerDay;

uint64_t ToTicks(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// The first cast keeps the low 32 bits, the shift supplies the high ones.
FILETIME FromTicks(uint64_t ticks) {
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Rounds toward minus infinity where plain division rounds toward zero. Second -1 must belong to
// day -1 (1969-12-31): -1 / 86400 is 0 with remainder -1, so the quotient is lowered to -1.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

unsigned DaysInMonth(int year, unsigned month) {
  using namespace std::chrono;
  return static_cast<unsigned>((std::chrono::year{year} / std::chrono::month{month} / last).day());
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}
      .time_since_epoch()
      .count();
}

std::chrono::year_month_day CivilFromDays(int64_t days) {
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

int CivilYear(int64_t seconds) {
  return static_cast<int>(CivilFromDays(FloorDiv(seconds, kSecondsPerDay)).year());
}

// The day of the week is not looked at, so a wrong wDayOfWeek does not make the fields invalid.
// The month is tested before DaysInMonth is asked about it.
bool IsValid(const SYSTEMTIME& st) {
  return st.wYear >= 1601 && st.wYear <= 30828 && st.wMonth >= 1 && st.wMonth <= 12 &&
         st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 &&
         st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// Fields read as UTC, as ticks; false for invalid fields or beyond the FILETIME range.
bool FieldsToTicks(const SYSTEMTIME& st, uint64_t& ticks) {
  if (!IsValid(st)) return false;
  const int64_t seconds = DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kSecondsPerDay +
                          st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  const int64_t sinceEpoch = seconds + kUnixEpochSeconds;
  // Checked before scaling: the latest valid years would overflow 64 bits as ticks.
  if (sinceEpoch < 0 || static_cast<uint64_t>(sinceEpoch) > kMaxFileTime / kTicksPerSecond)
    return false;
  const int64_t value = sinceEpoch * kTicksPerSecond + st.wMilliseconds * kTicksPerMillisecond;
  if (static_cast<uint64_t>(value) > kMaxFileTime) return false;
  ticks = static_cast<uint64_t>(value);
  return true;
}

// Writes st only after the range check. Tick 0 gives second -11644473600, which is day -134774
// with 0 seconds left over: Monday 1601-01-01, 00:00:00.
bool TicksToFields(uint64_t ticks, SYSTEMTIME& st) {
  if (ticks > kMaxFileTime) return false;
  const auto value = static_cast<int64_t>(ticks);
  const int64_t seconds = value / kTicksPerSecond - kUnixEpochSeconds;
  // Dates before 1970 are negative here; flooring keeps ofDay within 0 to 86399.
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t ofDay = seconds - days * kSecondsPerDay;
  const std::chrono::sys_days date{std::chrono::days{days}};
  const std::chrono::year_month_day ymd{date};
  st.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
  st.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
  st.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
  st.wDayOfWeek = static_cast<WORD>(std::chrono::weekday{date}.c_encoding());
  st.wHour = static_cast<WORD>(ofDay / 3600);
  st.wMinute = static_cast<WORD>(ofDay / 60 % 60);
  st.wSecond = static_cast<WORD>(ofDay % 60);
  // Taken from the 1601-based value, which is never negative; ticks below a millisecond are
  // dropped.
  st.wMilliseconds = static_cast<WORD>(value % kTicksPerSecond / kTicksPerMillisecond);
  return true;
}

// Adds a signed offset and refuses a result before 1601 or past kMaxFileTime. Both limits are
// tested by rearranging the sum, so the addition itself cannot overflow.
bool AddTicks(uint64_t base, int64_t delta, uint64_t& out) {
  const auto value = static_cast<int64_t>(base);  // base <= kMaxFileTime
  if (delta > 0 && value > static_cast<int64_t>(kMaxFileTime) - delta) return false;
  if (delta < 0 && value < -delta) return false;
  out = static_cast<uint64_t>(value + delta);
  return true;
}

// The offset east of UTC in force at an instant, in seconds, and whether it is daylight time.
struct ZoneState {
  int64_t offset;
  bool dst;
  // Compares offset and flag together, so a change in just one of them counts as a change of
  // state.
  bool operator==(const ZoneState&) const = default;
};

// Open ZoneReadOnce scopes on this thread, and whether TZ has been read within them.
thread_local int t_zoneScopes = 0;
thread_local bool t_zoneRead = false;

// tzset() picks up a changed TZ (localtime_r alone may not); within a ZoneReadOnce only once.
void ReadZone() {
  if (t_zoneScopes > 0 && t_zoneRead) return;
  tzset();
  // Outside any scope this stays false, so every such call reads TZ again.
  t_zoneRead = t_zoneScopes > 0;
}

// The process's zone from the tz database; ReadZone() must have run in this call.
struct ProcessZone {
  ZoneState operator()(int64_t t) const {
    const auto tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return {0, false};  // only outside any year a FILETIME holds
    // tm_gmtoff is positive east of UTC; a negative tm_isdst (unknown) counts as standard time.
    return {tm.tm_gmtoff, tm.tm_isdst > 0};
  }
};

// The wall time (seconds since 1970, read as UTC) a zone date fires at in a year, or nullopt
// when a dated rule belongs to another year.
std::optional<int64_t> RuleWall(const SYSTEMTIME& rule, int year) {
  unsigned day = rule.wDay;
  if (rule.wYear != 0) {
    if (rule.wYear != year) return std::nullopt;
  } else {
    const std::chrono::weekday first{
        std::chrono::sys_days{std::chrono::days{DaysFromCivil(year, rule.wMonth, 1)}}};
    // Steps from the 1st to the first wanted weekday, then on by whole weeks. For the second
    // Sunday of March 2024 the 1st is a Friday (5), so 1 + (0 + 7 - 5) % 7 + 7 gives the 10th. The
    // fifth Sunday of November 2024 comes out as 31, and the loop below takes it back to the 24th.
    day = 1 + (rule.wDayOfWeek + 7u - first.c_encoding()) % 7 + 7u * (rule.wDay - 1u);
    while (day > DaysInMonth(year, rule.wMonth)) day -= 7;  // occurrence 5: the last one
  }
  return DaysFromCivil(year, rule.wMonth, day) * kSecondsPerDay + rule.wHour * 3600 +
         rule.wMinute * 60 + rule.wSecond;
}

// Month 0 marks an absent date; daylight time needs both dates.
bool HasDaylight(const TIME_ZONE_INFORMATION& tz) {
  return tz.StandardDate.wMonth != 0 && tz.DaylightDate.wMonth != 0;
}

// With a year set, wDay is a day of the month. With year 0 it is the occurrence of wDayOfWeek,
// from 1 to 5. RuleWall depends on these ranges for its arithmetic.
bool IsValidRule(const SYSTEMTIME& rule) {
  if (rule.wMonth < 1 || rule.wMonth > 12 || rule.wHour >= 24 || rule.wMinute >= 60 ||
      rule.wSecond >= 60)
    return false;
  if (rule.wYear != 0)
    return rule.wYear >= 1601 && rule.wYear <= 30828 && rule.wDay >= 1 &&
           rule.wDay <= DaysInMonth(rule.wYear, rule.wMonth);
  return rule.wDayOfWeek <= 6 && rule.wDay >= 1 && rule.wDay <= 5;
}

// Biases are in minutes, so the limit is 1440 either way. The dates are checked only when both are
// present, which lets a zone without daylight time leave them zeroed.
bool IsValidZone(const TIME_ZONE_INFORMATION& tz) {
  const int64_t standard = int64_t{tz.Bias} + tz.StandardBias;
  const int64_t daylight = int64_t{tz.Bias} + tz.DaylightBias;
  const int64_t limit = kMaxZoneOffset / 60;
  if (standard < -limit || standard > limit || daylight < -limit || daylight > limit) return false;
  return !HasDaylight(tz) || (IsValidRule(tz.StandardDate) && IsValidRule(tz.DaylightDate));
}

// A zone described by a TIME_ZONE_INFORMATION (checked with IsValidZone first).
struct RuleZone {
  // A reference, so the caller's structure must outlive this object; InZone uses it only for the
  // length of one call.
  const TIME_ZONE_INFORMATION& tz;

  ZoneState operator()(int64_t t) const {
    // Bias counts minutes west of UTC, hence the sign change: Bias 300 gives -18000 seconds, and
    // with a DaylightBias of -60 the daylight offset is -14400.
    const ZoneState standard{-(int64_t{tz.Bias} + tz.StandardBias) * 60, false};
    const ZoneState daylight{-(int64_t{tz.Bias} + tz.DaylightBias) * 60, true};
    if (!HasDaylight(tz)) return standard;
    const int year = CivilYear(t + standard.offset);
    const auto start = RuleWall(tz.DaylightDate, year);
    const auto end = RuleWall(tz.StandardDate, year);
    // A dated rule that belongs to another year leaves this whole year on standard time.
    if (!start || !end) return standard;
    // Each date is in the wall time in force just before it fires, so each takes a different
    // offset. In the zone above, a start at 02:00 is 07:00 UTC and an end at 02:00 is 06:00 UTC.
    const int64_t startUtc = *start - standard.offset;  // given in standard time
    const int64_t endUtc = *end - daylight.offset;      // given in daylight time
    // Southern zones start daylight time late in the year and end it early in the next.
    const bool inDaylight =
        startUtc < endUtc ? (t >= startUtc && t < endUtc) : !(t >= endUtc && t < startUtc);
    return inDaylight ? daylight : standard;
  }
};

// The UTC instant of a wall time. Any offset in force around it was in force a day before or
// a day after (zones change at most once within two days), so those two are the candidates.
template <class Zone>
int64_t WallToUtc(int64_t wall, const Zone& zone) {
  const ZoneState before = zone(wall - kSecondsPerDay);
  const ZoneState after = zone(wall + kSecondsPerDay);
  bool found = false;
  int64_t best = 0;
  bool bestDst = false;
  for (const ZoneState& candidate : {before, after}) {
    const int64_t t = wall - candidate.offset;
    const ZoneState actual = zone(t);
    if (actual.offset != candidate.offset) continue;  // that reading does not exist
    // Standard time beats daylight time; if the flags are equal, the later instant wins.
    const bool better = actual.dst != bestDst ? !actual.dst : t > best;
    if (!found || better) {
      found = true;
      best = t;
      bestDst = actual.dst;
    }
  }
  // In a gap: read with the offset before it, which lands past the gap by its length.
  return found ? best : wall - before.offset;
}

template <class Zone>
bool UtcTicksToLocal(uint64_t utc, const Zone& zone, uint64_t& local) {
  if (utc > kMaxFileTime) return false;
  const int64_t seconds = static_cast<int64_t>(utc) / kTicksPerSecond - kUnixEpochSeconds;
  // The offset is added to the full tick count, so fractions of a second survive the conversion.
  return AddTicks(utc, zone(seconds).offset * kTicksPerSecond, local);
}

template <class Zone>
bool LocalTicksToUtc(uint64_t local, const Zone& zone, uint64_t& utc) {
  if (local > kMaxFileTime) return false;
  const int64_t wall = static_cast<int64_t>(local) / kTicksPerSecond - kUnixEpochSeconds;
  // WallToUtc works in whole seconds; only the difference it finds is applied, which again keeps
  // the fraction.
  return AddTicks(local, (WallToUtc(wall, zone) - wall) * kTicksPerSecond, utc);
}

// Runs body with the given zone, or the process's zone for null; false for a bad zone.
template <class Body>
bool InZone(const TIME_ZONE_INFORMATION* tz, Body&& body) {
  // A supplied zone needs no tzset, so TZ is read only on the path below. The result is also false
  // when body itself fails.
  if (tz) return IsValidZone(*tz) && body(RuleZone{*tz});
  ReadZone();
  return body(ProcessZone{});
}

// Shared path for both directions: fields to ticks, shift by the zone, ticks back to fields. The
// answer is built in a local variable, so out is untouched on failure and may be the same object
// as in.
template <class Convert>
BOOL ConvertFields(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* in, LPSYSTEMTIME out,
                   Convert convert) {
  uint64_t ticks = 0, result = 0;
  if (!in || !out || !FieldsToTicks(*in, ticks)) return Fail();
  SYSTEMTIME fields{};
  if (!InZone(tz, [&](const auto& zone) { return convert(ticks, zone, result); }) ||
      !TicksToFields(result, fields))
    return Fail();
  *out = fields;
  return TRUE;
}

// A function template cannot be passed as an argument by itself; these generic lambdas can, and
// they accept both zone types.
constexpr auto kToLocal = [](uint64_t t, const auto& zone, uint64_t& r) {
  return UtcTicksToLocal(t, zone, r);
};
constexpr auto kToUtc = [](uint64_t t, const auto& zone, uint64_t& r) {
  return LocalTicksToUtc(t, zone, r);
};

uint64_t NowTicks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>((ts.tv_sec + kUnixEpochSeconds) * kTicksPerSecond +
                               ts.tv_nsec / 100);
}

// A transition instant as a yearly rule in wall time: the occurrence is 5 ("last") when the
// date falls in the month's last seven days, the way yearly rules are usually written.
SYSTEMTIME RuleFromWall(int64_t wall) {
  const int64_t days = FloorDiv(wall, kSecondsPerDay);
  const int64_t ofDay = wall - days * kSecondsPerDay;
  const std::chrono::sys_days date{std::chrono::days{days}};
  const std::chrono::year_month_day ymd{date};
  const auto day = static_cast<unsigned>(ymd.day());
  const auto month = static_cast<unsigned>(ymd.month());
  SYSTEMTIME rule{};
  rule.wMonth = static_cast<WORD>(month);
  rule.wDayOfWeek = static_cast<WORD>(std::chrono::weekday{date}.c_encoding());
  rule.wDay = static_cast<WORD>(
      day + 7 > DaysInMonth(static_cast<int>(ymd.year()), month) ? 5 : (day - 1) / 7 + 1);
  rule.wHour = static_cast<WORD>(ofDay / 3600);
  rule.wMinute = static_cast<WORD>(ofDay / 60 % 60);
  rule.wSecond = static_cast<WORD>(ofDay % 60);
  return rule;
}

void CopyZoneName(int64_t t, WCHAR (&name)[32]) {
  const auto tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // A failed lookup or a missing abbreviation gives an empty name.
  const char* abbreviation = localtime_r(&tt, &tm) && tm.tm_zone ? tm.tm_zone : "";
  std::size_t i = 0;
  // Copies at most 31 characters, leaving room for the terminator; the unsigned cast stops bytes
  // above 127 from being sign-extended.
  for (; abbreviation[i] && i + 1 < 32; ++i) name[i] = static_cast<unsigned char>(abbreviation[i]);
  name[i] = 0;
}

// The first instant in (from, to] whose zone state differs from the state at from.
int64_t FindChange(const ProcessZone& zone, int64_t from, int64_t to) {
  const ZoneState old = zone(from);
  while (to - from > 1) {
    const int64_t mid = from + (to - from) / 2;
    (zone(mid) == old ? from : to) = mid;
  }
  return to;
}

}  // namespace

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) noexcept {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = FromTicks(NowTicks());
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) noexcept {
  if (lpSystemTime) TicksToFields(NowTicks(), *lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) noexcept {
  if (!lpSystemTime) return;
  uint64_t local = 0;
  ReadZone();
  if (UtcTicksToLocal(NowTicks(), ProcessZone{}, local)) TicksToFields(local, *lpSystemTime);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) noexcept {
  uint64_t ticks = 0;
  if (!lpSystemTime || !lpFileTime || !FieldsToTicks(*lpSystemTime, ticks)) return Fail();
  *lpFileTime = FromTicks(ticks);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) noexcept {
  // Filled first and copied on success, so a failed call leaves the caller's structure alone.
  SYSTEMTIME fields{};
  if (!lpFileTime || !lpSystemTime || !TicksToFields(ToTicks(*lpFileTime), fields)) return Fail();
  *lpSystemTime = fields;
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) noexcept {
  uint64_t local = 0;
  if (!lpFileTime || !lpLocalFileTime) return Fail();
  ReadZone();
  if (!UtcTicksToLocal(ToTicks(*lpFileTime), ProcessZone{}, local)) return Fail();
  *lpLocalFileTime = FromTicks(local);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) noexcept {
  uint64_t utc = 0;
  if (!lpLocalFileTime || !lpFileTime) return Fail();
  ReadZone();
  if (!LocalTicksToUtc(ToTicks(*lpLocalFileTime), ProcessZone{}, utc)) return Fail();
  *lpFileTime = FromTicks(utc);
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                     const SYSTEMTIME* lpUniversalTime,
                                     LPSYSTEMTIME lpLocalTime) noexcept {
  return ConvertFields(lpTimeZone, lpUniversalTime, lpLocalTime, kToLocal);
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                     const SYSTEMTIME* lpLocalTime,
                                     LPSYSTEMTIME lpUniversalTime) noexcept {
  return ConvertFields(lpTimeZone, lpLocalTime, lpUniversalTime, kToUtc);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) noexcept {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  ReadZone();
  const ProcessZone zone;
  // The division is done on the unsigned count, then the epoch is moved to 1970.
  const int64_t now = static_cast<int64_t>(NowTicks() / kTicksPerSecond) - kUnixEpochSeconds;
  const ZoneState current = zone(now);
  // The year is the local one, which near New Year can differ from the UTC year.
  const int year = CivilYear(now + current.offset);

  // Walk this year a day at a time and pin each change of state to the second.
  std::optional<int64_t> start, end;
  // Midnight UTC of the next January 1; the last step compares December 31 with it.
  const int64_t last = DaysFromCivil(year + 1, 1, 1) * kSecondsPerDay;
  for (int64_t t = DaysFromCivil(year, 1, 1) * kSecondsPerDay; t < last; t += kSecondsPerDay) {
    const ZoneState from = zone(t), to = zone(t + kSecondsPerDay);
    // Compares only the two ends of the day, so the costlier search runs just on days that contain
    // a change.
    if (from == to) continue;
    const int64_t change = FindChange(zone, t, t + kSecondsPerDay);
    // Only changes of the daylight flag count as start or end, and the first of each kind is kept.
    // A change of offset alone is passed over.
    if (!from.dst && to.dst && !start) start = change;
    if (from.dst && !to.dst && !end) end = change;
  }

  TIME_ZONE_INFORMATION& tz = *lpTimeZoneInformation;
  tz = TIME_ZONE_INFORMATION{};
  // Without both a start and an end this year, the present offset is given as the only bias. The
  // dates stay zero, which HasDaylight reads as no daylight time.
  if (!start || !end) {
    tz.Bias = static_cast<LONG>(-current.offset / 60);
    CopyZoneName(now, tz.StandardName);
    CopyZoneName(now, tz.DaylightName);
    return TIME_ZONE_ID_UNKNOWN;
  }
  // The second before the start still has the standard offset; the start itself already has the
  // daylight one.
  const int64_t standard = zone(*start - 1).offset;
  const int64_t daylight = zone(*start).offset;
  tz.Bias = static_cast<LONG>(-standard / 60);
  // Relative to Bias: offsets of -18000 and -14400 give Bias 300 and DaylightBias -60.
  // StandardBias stays 0.
  tz.DaylightBias = static_cast<LONG>(-(daylight - standard) / 60);
  tz.DaylightDate = RuleFromWall(*start + standard);             // in standard time
  tz.StandardDate = RuleFromWall(*end + zone(*end - 1).offset);  // in daylight time
  CopyZoneName(*start - 1, tz.StandardName);
  CopyZoneName(*start, tz.DaylightName);
  return current.dst ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) noexcept {
  // A null sorts before any time, and two nulls are equal.
  if (!lpFileTime1 || !lpFileTime2) return (lpFileTime1 != nullptr) - (lpFileTime2 != nullptr);
  const uint64_t a = ToTicks(*lpFileTime1), b = ToTicks(*lpFileTime2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

ULONGLONG GetTickCount64() noexcept {
  timespec ts{};
  // CLOCK_BOOTTIME goes on counting while the system is suspended; the fallback, CLOCK_MONOTONIC,
  // does not.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u +
         static_cast<ULONGLONG>(ts.tv_nsec) / 1'000'000u;
}

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days; unsigned subtraction still gives
// correct shorter intervals.
DWORD GetTickCount() noexcept { return static_cast<DWORD>(GetTickCount64()); }

namespace platform {

// The range is checked in seconds, before the multiplication that could otherwise overflow.
std::optional<FILETIME> TimeTToFileTime(std::time_t t) noexcept {
  const int64_t seconds = static_cast<int64_t>(t);
  if (seconds < -kUnixEpochSeconds ||
      seconds > static_cast<int64_t>(kMaxFileTime) / kTicksPerSecond - kUnixEpochSeconds)
    return std::nullopt;
  return FromTicks(static_cast<uint64_t>((seconds + kUnixEpochSeconds) * kTicksPerSecond));
}

std::time_t FileTimeToTimeT(const FILETIME& ft) noexcept {
  // Divides before moving the epoch, so fractions round down even before 1970: one tick before
  // 1970 gives -1, not 0.
  return static_cast<std::time_t>(static_cast<int64_t>(ToTicks(ft) / kTicksPerSecond) -
                                  kUnixEpochSeconds);
}

namespace {
using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
}

std::optional<FILETIME> TimePointToFileTime(std::chrono::system_clock::time_point tp) noexcept {
  // floor, not a truncating cast, so times before 1970 round to the earlier tick as later ones do.
  const int64_t sinceUnix = std::chrono::floor<Ticks>(tp.time_since_epoch()).count();
  if (sinceUnix < -kUnixEpochTicks ||
      sinceUnix > static_cast<int64_t>(kMaxFileTime) - kUnixEpochTicks)
    return std::nullopt;
  return FromTicks(static_cast<uint64_t>(sinceUnix + kUnixEpochTicks));
}

std::optional<std::chrono::system_clock::time_point> FileTimeToTimePoint(
    const FILETIME& ft) noexcept {
  using std::chrono::system_clock;
  const uint64_t ticks = ToTicks(ft);
  if (ticks > kMaxFileTime) return std::nullopt;
  const Ticks sinceUnix{static_cast<int64_t>(ticks) - kUnixEpochTicks};
  // A nanosecond system_clock in 64 bits spans only about 1677 to 2262, far less than FILETIME.
  // The limits are rounded inwards to whole ticks, so the cast below cannot overflow.
  if (sinceUnix > std::chrono::floor<Ticks>(system_clock::duration::max()) ||
      sinceUnix < std::chrono::ceil<Ticks>(system_clock::duration::min()))
    return std::nullopt;
  return system_clock::time_point{std::chrono::duration_cast<system_clock::duration>(sinceUnix)};
}

bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) noexcept {
  // A null zone selects the process's own zone; on failure local is left as it was.
  return SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
}

bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) noexcept {
  return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) != FALSE;
}

ZoneReadOnce::ZoneReadOnce() noexcept {
  // Only the outermost scope clears the flag, so nested scopes share one reading of TZ.
  if (t_zoneScopes++ == 0) t_zoneRead = false;
}

// t_zoneRead may stay true here: ReadZone ignores it at zero scopes, and the next outermost scope
// clears it. The counter is per thread, so a scope must end on the thread that opened it.
ZoneReadOnce::~ZoneReadOnce() { --t_zoneScopes; }

}  // namespace platform
