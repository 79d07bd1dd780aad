// The calendar time of the tendering libraries (local civil time, no zone stored).
#pragma once

#include <ctime>
#include <string>

#include "tender/libs/util/pelmo_c.h"

namespace pelmo::DateTimeOps {

// The system clock, or the test program's (pelmoTestClock, see date_time.cpp).
std::time_t currentTime();
DateTime now();
// -1 means now; a time the C library cannot convert leaves the value all zero.
void setFromTime(DateTime& value, std::time_t t);
std::time_t toTime(const DateTime& value);
void addSeconds(DateTime& value, int seconds);
// a's field minus b's for the first differing field (year first); 0 when equal.
int compare(const DateTime* a, const DateTime* b);
DateTime toUTC(const DateTime& value);

}  // namespace pelmo::DateTimeOps

namespace pelmo {

// True when every field is 0 ("no time").
bool isNoTime(const DateTime& value);
// "05.01.2026 07:08:09" (day.month.year hour:minute:second); "" for no time.
std::string formatDateTime(const DateTime& value);
// "2026-01-05T07:08:09"; "" for no time.
std::string formatIsoDateTime(const DateTime& value);

}  // namespace pelmo
