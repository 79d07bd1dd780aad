// CqemTime: parsing of UTCTime and GeneralizedTime, comparison, conversion and texts.
#include "core/der/time_value.h"

#include <cstdio>
#include <cstring>

#include "core/base/der_cursor.h"
#include "core/base/language_texts.h"
#include "platform/os/time.h"
#include "core/der/der_tags.h"

namespace {

// Turns DER elements and time texts into one stored UTC time, which comparison, day arithmetic and
// formatting then work from. ReadDer finds the text in an element and SetText takes it directly;
// both end in Parse, which brings the accepted forms to 14 digits and converts them to UTC. Local
// time is not stored but computed on demand, with the daylight-saving rules of the date concerned.
// m_lKind guards the value: m_stUtc counts as a time only while the kind is 0.
constexpr ULONGLONG kTicksPerMinute = 600000000ULL;
constexpr ULONGLONG kTicksPerDay = 1440 * kTicksPerMinute;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Callers pass characters already checked as digits, at most four of them, so the value stays
// within a WORD.
WORD Number(const char* digits, int count) {
  WORD value = 0;
  for (int i = 0; i < count; ++i) value = static_cast<WORD>(value * 10 + (digits[i] - '0'));
  return value;
}

ULONGLONG Ticks(const FILETIME& ft) {
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// "D.M.YYYY hh:mm:ss"
void AppendDottedText(CqemString& out, const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%04u %02u:%02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour,
                t.wMinute, t.wSecond);
  out.Append(text);
}

}  // namespace

// The result is dropped here; the kind tells afterwards whether a time was read.
CqemTime::CqemTime(const CqemString& der) { ReadDer(der); }

// Clears the old time too, so a failed read cannot leave an earlier value behind.
DWORD CqemTime::Fail(DWORD result) {
  m_lKind = 1;
  m_stUtc = SYSTEMTIME{};
  return result;
}

DWORD CqemTime::ReadDer(const CqemString& source, const CqemDerCursor* cursor) {
  CqemDerCursor c;
  // With a cursor, reading starts inside the element it stands on; without one, at the start of
  // source.
  if (cursor) c.SetToElement(*cursor);
  LONG tag = source.ReadTlv(c);
  if (tag == kTagSequence) {
    // Only the first element of a SEQUENCE counts, so a certificate's Validity gives its
    // notBefore.
    tag = source.ReadTlvInside(c);
    if (tag != kTagUtcTime && tag != kTagGeneralizedTime) return Fail(0);
  }
  CqemString text;
  // If no time element was found, the content under the cursor is itself taken as the text. This
  // serves implicitly tagged times such as 80 0F followed by 15 characters.
  if (tag == kTagUtcTime || tag == kTagGeneralizedTime)
    text.SetViewOfContent(source, &c);
  else
    text.SetViewOfContent(source, cursor);
  return Parse(text.GetLength() ? text.GetText() : "", text.GetLength());
}

DWORD CqemTime::SetText(const char* text) {
  if (!text) return Fail(0);
  return Parse(text, static_cast<DWORD>(std::strlen(text)));
}

DWORD CqemTime::Parse(const char* text, DWORD length) {
  // Marks the object as failed first, so each early return below only has to give its result. 0
  // means the text has no time form; QEM_E_INVALID_PARAMETER means the form fits but the date,
  // offset or conversion does not.
  Fail(0);

  // A zone offset: the sign and four digits at the end.
  DWORD timeLength = length;
  int offsetSign = 0;
  WORD offsetHours = 0, offsetMinutes = 0;
  // In "240101120000+0100" the sign is five characters from the end, which leaves 12 characters of
  // time.
  if (length >= 7 && (text[length - 5] == '+' || text[length - 5] == '-')) {
    const char* zone = text + length - 4;
    for (int i = 0; i < 4; ++i)
      if (!IsDigit(zone[i])) return 0;
    offsetSign = text[length - 5] == '+' ? 1 : -1;
    offsetHours = Number(zone, 2);
    offsetMinutes = Number(zone + 2, 2);
    timeLength = length - 5;
  }

  // Digits, then an optional fraction (ignored), then an optional 'Z' that ends the text.
  DWORD digits = 0;
  bool inFraction = false, zulu = false;
  for (DWORD i = 0; i < timeLength; ++i) {
    const char ch = text[i];
    if (IsDigit(ch)) {
      // Fraction digits are not counted, so "20240101120000.25" still has the 14 digits that
      // select the four-digit year.
      if (!inFraction) ++digits;
    } else if ((ch == '.' || ch == ',') && !inFraction) {
      inFraction = true;
    } else if (ch == 'Z') {
      zulu = true;
      // Whatever follows the Z is ignored.
      break;
    } else {
      return 0;
    }
  }

  // The 14-digit form of four-digit years; two-digit years get their century (X.680: UTCTime
  // 50-99 is 19xx; RFC 5280 4.1.2.5.1) and missing minutes or seconds become 0.
  char full[15];
  if (digits == 14) {
    std::memcpy(full, text, 14);
  } else if (digits >= 3 && digits <= 12) {
    const char* century = text[0] > '4' ? "19" : "20";
    std::memcpy(full, century, 2);
    std::memcpy(full + 2, text, digits);
    // "2401011200" has 10 digits: after the century "20" two zeros fill the seconds, giving
    // 20240101120000. The buffer gets no terminator; Number reads by count.
    std::memset(full + 2 + digits, '0', 12 - digits);
  } else {
    return 0;  // also 13 digits: no form has an odd count
  }

  SYSTEMTIME fields{};
  fields.wYear = Number(full, 4);
  fields.wMonth = Number(full + 4, 2);
  fields.wDay = Number(full + 6, 2);
  fields.wHour = Number(full + 8, 2);
  fields.wMinute = Number(full + 10, 2);
  fields.wSecond = Number(full + 12, 2);

  FILETIME ft;
  // This conversion also checks the calendar: February 29 of 2023 or month 13 fails here.
  if (!SystemTimeToFileTime(&fields, &ft)) return QEM_E_INVALID_PARAMETER;
  // An offset takes precedence over Z. With neither, the fields are local time in the zone of the
  // process: in Berlin 20240701120000 becomes 10:00 UTC.
  SYSTEMTIME utc{};
  if (offsetSign != 0) {
    if (offsetHours > 23 || offsetMinutes > 59) return QEM_E_INVALID_PARAMETER;
    // The offset is local minus UTC: +0100 is one hour ahead of UTC.
    const ULONGLONG shift = (ULONGLONG(offsetHours) * 60 + offsetMinutes) * kTicksPerMinute;
    // 12:00 with +0100 loses 60 minutes and becomes 11:00 UTC; with -0130 it gains 90 and becomes
    // 13:30.
    ULONGLONG ticks = Ticks(ft);
    if (offsetSign > 0) {
      if (ticks < shift) return QEM_E_INVALID_PARAMETER;
      ticks -= shift;
    } else {
      ticks += shift;
    }
    ft = FromTicks(ticks);
    if (!FileTimeToSystemTime(&ft, &utc)) return QEM_E_INVALID_PARAMETER;
  } else if (zulu) {
    if (!FileTimeToSystemTime(&ft, &utc)) return QEM_E_INVALID_PARAMETER;
  } else if (!TzSpecificLocalTimeToSystemTime(nullptr, &fields, &utc)) {
    return QEM_E_INVALID_PARAMETER;
  }
  utc.wMilliseconds = 0;
  m_stUtc = utc;
  m_lKind = 0;
  return QEM_S_OK;
}

DWORD CqemTime::SetSystemTime(const SYSTEMTIME& localTime) {
  SYSTEMTIME utc;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &localTime, &utc))
    return Fail(QEM_E_INVALID_PARAMETER);
  m_stUtc = utc;
  m_lKind = 0;
  return QEM_S_OK;
}

DWORD CqemTime::SetFileTime(const FILETIME& fileTime) {
  SYSTEMTIME utc;
  // A FILETIME outside the convertible range gives 0, not the error code SetSystemTime uses.
  if (!FileTimeToSystemTime(&fileTime, &utc)) return Fail(0);
  m_stUtc = utc;
  m_lKind = 0;
  return QEM_S_OK;
}

// All fields are zero when there is no time or the conversion fails.
SYSTEMTIME CqemTime::Local() const {
  SYSTEMTIME local{};
  if (m_lKind != 0 || !SystemTimeToTzSpecificLocalTime(nullptr, &m_stUtc, &local))
    return SYSTEMTIME{};
  return local;
}

DWORD CqemTime::GetUniversalTime(SYSTEMTIME& utc) const {
  if (m_lKind != 0) return QEM_E_INVALID_PARAMETER;
  utc = m_stUtc;
  return QEM_S_OK;
}

// Compares UTC instants, so the hour that the clock repeats in autumn still sorts correctly.
// Milliseconds count as well, although Format does not print them.
LONG CqemTime::Compare(const CqemTime& other) const {
  FILETIME mine, theirs;
  const bool present = m_lKind == 0 && SystemTimeToFileTime(&m_stUtc, &mine);
  const bool otherPresent = other.m_lKind == 0 && SystemTimeToFileTime(&other.m_stUtc, &theirs);
  if (present && otherPresent) return CompareFileTime(&mine, &theirs);
  // mine and theirs are filled only for present times. Two absent times are equal, whether failed
  // or never set, and an absent one sorts before a present one.
  if (present == otherPresent) return 0;
  return present ? 1 : -1;
}

// Appends to out. A null pattern gives the UTC GeneralizedTime text, the one dotted pattern gives
// local time, and an empty pattern gives local time with UTC in brackets.
DWORD CqemTime::Format(CqemString& out, const char* pattern) const {
  if (m_lKind != 0) return QEM_E_INVALID_PARAMETER;
  if (!pattern) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02uZ", m_stUtc.wYear, m_stUtc.wMonth,
                  m_stUtc.wDay, m_stUtc.wHour, m_stUtc.wMinute, m_stUtc.wSecond);
    out.Append(text);
    return QEM_S_OK;
  }
  const bool dotted = std::strcmp(pattern, "%d.%m.%Y %H:%M:%S") == 0;
  // Other patterns append nothing and still succeed.
  if (!dotted && *pattern != '\0') return QEM_S_OK;
  SYSTEMTIME local;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &m_stUtc, &local)) return QEM_E_INVALID_PARAMETER;
  AppendDottedText(out, local);
  if (!dotted) {
    // The zone label is language text 5439; "UTC" stands where it is not had.
    CqemString label;
    // An empty label counts as missing, so the brackets do not open with a bare colon.
    if (CqemGetLanguageTexts().FindText(5439, label) != QEM_S_OK || label.GetLength() == 0)
      label.Assign(CqemString("UTC"));
    out.Append(" (");
    if (out.AppendBytes(label.GetData(), label.GetLength()) == 0) return QEM_E_MEMORY;
    out.Append(": ");
    AppendDottedText(out, m_stUtc);
    out.Append(")");
  }
  return QEM_S_OK;
}

CqemTime CqemTime::GetCurrentLocalTime() {
  CqemTime now;
  // Stores UTC despite the method's name; the local fields come from Local.
  GetSystemTime(&now.m_stUtc);
  now.m_lKind = 0;
  return now;
}

// A day is 24 hours of UTC, so the local hour can move: 13:00 in Berlin on 2024-03-30 plus one day
// is 14:00 summer time.
DWORD CqemTime::AddDays(LONG days) {
  FILETIME ft;
  if (m_lKind != 0 || !SystemTimeToFileTime(&m_stUtc, &ft)) return QEM_E_INVALID_PARAMETER;
  const long long shift = static_cast<long long>(days) * static_cast<long long>(kTicksPerDay);
  const ULONGLONG ticks = Ticks(ft);
  if (shift < 0 ? ticks < ULONGLONG(-shift) : ticks + ULONGLONG(shift) < ticks)
    return QEM_E_INVALID_PARAMETER;
  const FILETIME moved = FromTicks(ticks + ULONGLONG(shift));
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&moved, &utc)) return QEM_E_INVALID_PARAMETER;
  // Reached only on success; unlike the setters, a failure here keeps the old time.
  m_stUtc = utc;
  return QEM_S_OK;
}
