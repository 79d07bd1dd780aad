// CqemTime: a point in time read from UTCTime, GeneralizedTime or text, shown in local time.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDerCursor;

// A time value of kind 0 (valid), 1 (a read failed) or 2 (empty, after construction).
//
// The value is kept in UTC; the getters and the local texts convert it with the time-zone
// rules of its own date, so a July time reads in summer time all year round and two times on
// either side of a daylight-saving change keep their order. Texts without a zone are local
// times of the date they name.
class CqemTime final {
 public:
  CqemTime() = default;
  // Reads the string with ReadDer (no cursor).
  explicit CqemTime(const CqemString& der);

  // Reads a UTCTime (tag 23) or GeneralizedTime (tag 24), directly or as the first element of
  // a SEQUENCE: with a cursor, the element inside the cursor's last element, else the first
  // element of the string. Any other element: the content under the cursor (all of the string
  // without one) is parsed as text. Returns the SetText result; 0 (kind 1) for a SEQUENCE
  // that does not start with a time.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr);

  // Parses a UTCTime or GeneralizedTime text: YYYYMMDDhhmmss (14 digits) or two-digit years
  // (3 to 12 digits, 19xx above 49, missing digits 0), an optional fraction after '.' or ','
  // (ignored), then 'Z' (UTC) or a zone offset +hhmm / -hhmm; without either, local time.
  // 0x21000001 and kind 0; 0 and kind 1 for a text that is not a time (also null);
  // 0xE100FFFC and kind 1 when the date or the offset does not exist (29 February 2023, +2400).
  DWORD SetText(const char* text);

  // Takes a SYSTEMTIME as local time: 0x21000001 and kind 0, or 0xE100FFFC and kind 1 for
  // fields that are no date.
  DWORD SetSystemTime(const SYSTEMTIME& localTime);
  // Takes a FILETIME (UTC): 0x21000001 and kind 0, or 0 and kind 1 when it is out of range.
  DWORD SetFileTime(const FILETIME& fileTime);
#ifndef QEM_CONNECTOR_BUILD
  void SetKind(LONG kind) { m_lKind = kind; }
#endif
  LONG GetKind() const { return m_lKind; }

  // Local calendar fields; 0 unless the kind is 0.
  WORD GetYear() const { return Local().wYear; }
  WORD GetMonth() const { return Local().wMonth; }
  WORD GetDay() const { return Local().wDay; }
  WORD GetHour() const { return Local().wHour; }
  WORD GetMinute() const { return Local().wMinute; }
  WORD GetSecond() const { return Local().wSecond; }

  // The time in UTC: 0x21000001, or 0xE100FFFC when the kind is not 0.
  DWORD GetUniversalTime(SYSTEMTIME& utc) const;

  // -1, 0, 1 by the instants; a time whose kind is not 0 orders before a valid one, and two
  // such times are equal.
  LONG Compare(const CqemTime& other) const;
  BOOL IsEarlier(const CqemTime& other) const { return Compare(other) < 0; }
  BOOL IsLater(const CqemTime& other) const { return Compare(other) > 0; }
  BOOL IsNotLater(const CqemTime& other) const { return Compare(other) <= 0; }
  BOOL IsNotEarlier(const CqemTime& other) const { return Compare(other) >= 0; }

  // Appends the time to out: a null pattern gives the UTC text YYYYMMDDhhmmssZ;
  // "%d.%m.%Y %H:%M:%S" the local time as 5.3.2024 08:07:06; an empty pattern that text,
  // then " (UTC: " and the same form in UTC, then ")"; any other pattern nothing.
  // 0xE100FFFC (nothing appended) when the kind is not 0, else 0x21000001.
  DWORD Format(CqemString& out, const char* pattern) const;

  // Appends the PDF date text of the local time, YYYYMMDDhhmmss, then the offset to UTC at that
  // instant as +hh'mm' (east of UTC) or -hh'mm' (UTC itself gives -00'00'); 0x21000001. A
  // pattern appends nothing (0x21000001); 0xE100FFFC (nothing appended) when the kind is not
  // 0. Defined in the PDF services library (pdf/services/pdf_date.cpp).
  DWORD FormatPdfDate(CqemString& out, const char* pattern) const;

  // The current time, kind 0.
  static CqemTime GetCurrentLocalTime();

  // Adds whole days of 24 hours. 0x21000001, or 0xE100FFFC when the kind is not 0 or the
  // result is out of range.
  DWORD AddDays(LONG days);

  // Adds hours, minutes, seconds and milliseconds (any of them may be negative or exceed its
  // unit: 90 minutes are an hour and a half, 25 hours a day and an hour). 0x21000001, or
  // 0xE100FFFC when the kind is not 0 or the result is out of range. Defined in the module
  // support library (modules/support/download/time_add.cpp).
  DWORD AddTime(LONG hours, LONG minutes, LONG seconds, LONG milliseconds);

 private:
  // Parses a text of the given length (DER contents are not zero-terminated).
  DWORD Parse(const char* text, DWORD length);
  DWORD Fail(DWORD result);
  SYSTEMTIME Local() const;

  LONG m_lKind = 2;
  SYSTEMTIME m_stUtc{};  // the time in UTC; all 0 unless the kind is 0
};
