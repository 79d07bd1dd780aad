// DATE <-> SYSTEMTIME, as automation converts them.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/export.h"

// Splits a DATE (days since 1899-12-30) into calendar fields, rounded to the nearest second;
// wMilliseconds is 0 and wDayOfWeek is set (0 = Sunday). FALSE outside 0100-01-01 to
// 9999-12-31 23:59:59 or for a null pointer.
QEM_PLATFORM_API INT VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime) noexcept;

// The DATE of the calendar fields; wMilliseconds and wDayOfWeek are ignored, as automation
// does. FALSE for a field out of range (year 100 to 9999, a day the month has, hour < 24,
// minute and second < 60) or a null pointer.
QEM_PLATFORM_API INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime) noexcept;
