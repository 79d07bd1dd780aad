// Calendar arithmetic for DATE values (proleptic Gregorian calendar) and their text form.
#include "platform/automation/variant_time.h"

#include <cmath>

#include "platform/automation/internal/date_text.h"

namespace {

constexpr LONGLONG kSecondsPerDay = 86400;
// The DATE range automation accepts: 0100-01-01 to 9999-12-31.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958465.0;

// Days from 1970-01-01 to the civil date (any year; March-based eras of 400 years).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  y -= m <= 2;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG* year, unsigned* month, unsigned* day) {
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<LONGLONG>(yoe) + era * 400 + (*month <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

LONGLONG EpochDay() { return DaysFromCivil(1899, 12, 30); }

LONGLONG FloorDiv(LONGLONG a, LONGLONG b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool ToSystemTime(DATE date, SYSTEMTIME* out) {
  if (!(date > kFirstDay - 1.0 && date < kLastDay + 1.0)) return false;  // NaN fails too
  // Before the epoch the fraction still counts forward from the start of its day.
  const double days = std::trunc(date);
  const double fraction = std::fabs(date - days);
  const LONGLONG seconds = static_cast<LONGLONG>(days) * kSecondsPerDay +
                           std::llround(fraction * static_cast<double>(kSecondsPerDay));
  const LONGLONG dayNumber = FloorDiv(seconds, kSecondsPerDay);
  const LONGLONG secondOfDay = seconds - dayNumber * kSecondsPerDay;
  LONGLONG year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(dayNumber + EpochDay(), &year, &month, &day);
  if (year < 100 || year > 9999) return false;
  out->wYear = static_cast<WORD>(year);
  out->wMonth = static_cast<WORD>(month);
  out->wDay = static_cast<WORD>(day);
  // 1899-12-30 was a Saturday.
  out->wDayOfWeek = static_cast<WORD>(((dayNumber + 6) % 7 + 7) % 7);
  out->wHour = static_cast<WORD>(secondOfDay / 3600);
  out->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  out->wSecond = static_cast<WORD>(secondOfDay % 60);
  out->wMilliseconds = 0;
  return true;
}

bool FromSystemTime(const SYSTEMTIME& st, DATE* out) {
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59)
    return false;
  const LONGLONG days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - EpochDay();
  const double fraction = static_cast<double>(st.wHour * 3600 + st.wMinute * 60 + st.wSecond) /
                          static_cast<double>(kSecondsPerDay);
  // Negative dates carry the time as a positive fraction subtracted from the day.
  *out = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

void AppendNumber(std::u16string& out, unsigned value, int width) {
  char16_t digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value && n < 8);
  for (int i = n; i < width; ++i) out.push_back(u'0');
  while (n) out.push_back(digits[--n]);
}

// Reads 1 to maxDigits decimal digits at pos.
bool ReadNumber(std::u16string_view text, std::size_t& pos, int minDigits, int maxDigits,
                unsigned* value) {
  int n = 0;
  unsigned result = 0;
  while (pos < text.size() && n < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
    result = result * 10 + (text[pos] - u'0');
    ++pos;
    ++n;
  }
  *value = result;
  return n >= minDigits;
}

bool ReadTime(std::u16string_view text, std::size_t& pos, SYSTEMTIME* st) {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  if (!ReadNumber(text, pos, 1, 2, &hour) || pos >= text.size() || text[pos++] != u':' ||
      !ReadNumber(text, pos, 2, 2, &minute))
    return false;
  if (pos < text.size() && text[pos] == u':') {
    ++pos;
    if (!ReadNumber(text, pos, 2, 2, &second)) return false;
  }
  st->wHour = static_cast<WORD>(hour);
  st->wMinute = static_cast<WORD>(minute);
  st->wSecond = static_cast<WORD>(second);
  return true;
}

}  // namespace

INT VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime) noexcept {
  if (!lpSystemTime) return FALSE;
  return ToSystemTime(vtime, lpSystemTime) ? TRUE : FALSE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime) noexcept {
  if (!lpSystemTime || !pvtime) return FALSE;
  return FromSystemTime(*lpSystemTime, pvtime) ? TRUE : FALSE;
}

namespace platform::automation {

std::optional<std::u16string> FormatDate(DATE date) {
  SYSTEMTIME st;
  if (!ToSystemTime(date, &st)) return std::nullopt;
  const bool dateOnly = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
  const bool timeOnly = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
  std::u16string out;
  if (!timeOnly) {
    AppendNumber(out, st.wYear, 4);
    out.push_back(u'-');
    AppendNumber(out, st.wMonth, 2);
    out.push_back(u'-');
    AppendNumber(out, st.wDay, 2);
    if (dateOnly) return out;
    out.push_back(u' ');
  }
  AppendNumber(out, st.wHour, 2);
  out.push_back(u':');
  AppendNumber(out, st.wMinute, 2);
  out.push_back(u':');
  AppendNumber(out, st.wSecond, 2);
  return out;
}

std::optional<DATE> ParseDate(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  SYSTEMTIME st{1899, 12, 0, 30, 0, 0, 0, 0};
  std::size_t pos = 0;
  const std::size_t colon = text.find(u':');
  const std::size_t dash = text.find(u'-');
  if (dash != std::u16string_view::npos && (colon == std::u16string_view::npos || dash < colon)) {
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (!ReadNumber(text, pos, 4, 4, &year) || pos >= text.size() || text[pos++] != u'-' ||
        !ReadNumber(text, pos, 1, 2, &month) || pos >= text.size() || text[pos++] != u'-' ||
        !ReadNumber(text, pos, 1, 2, &day))
      return std::nullopt;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    if (pos < text.size()) {
      if (text[pos] != u' ' && text[pos] != u'T') return std::nullopt;
      ++pos;
      if (!ReadTime(text, pos, &st)) return std::nullopt;
    }
  } else if (!ReadTime(text, pos, &st)) {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  DATE date = 0;
  if (!FromSystemTime(st, &date)) return std::nullopt;
  return date;
}

}  // namespace platform::automation
