// CqemTime::AddTime: hours, minutes, seconds and milliseconds added with carries across days.
#include "core/der/time_value.h"

#include "platform/os/time.h"

namespace {

// Moves a stored UTC time by converting it to 100-nanosecond FILETIME ticks, adding one signed
// shift and converting back, which leaves the carries into days, months and years to the calendar
// conversion.
constexpr long long kTicksPerMillisecond = 10000;

}  // namespace

// The parts may differ in sign: 1 hour and -30 minutes make 1800 seconds, or 18000000000 ticks.
DWORD CqemTime::AddTime(LONG hours, LONG minutes, LONG seconds, LONG milliseconds) {
  FILETIME ft;
  if (m_lKind != 0 || !SystemTimeToFileTime(&m_stUtc, &ft)) return QEM_E_INVALID_PARAMETER;
  // 64 bits hold any sum of 32-bit counts of these units.
  const long long shift = ((static_cast<long long>(hours) * 60 + minutes) * 60 + seconds) * 1000 *
                              kTicksPerMillisecond +
                          static_cast<long long>(milliseconds) * kTicksPerMillisecond;
  const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // The count is unsigned, so a sum that wraps shows as smaller than ticks.
  if (shift < 0 ? ticks < static_cast<ULONGLONG>(-shift)
                : ticks + static_cast<ULONGLONG>(shift) < ticks)
    return QEM_E_INVALID_PARAMETER;
  const ULONGLONG moved = ticks + static_cast<ULONGLONG>(shift);
  const FILETIME result{static_cast<DWORD>(moved & 0xFFFFFFFFu), static_cast<DWORD>(moved >> 32)};
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&result, &utc)) return QEM_E_INVALID_PARAMETER;
  // Stored last, so a refused shift leaves the old time.
  m_stUtc = utc;
  return QEM_S_OK;
}
