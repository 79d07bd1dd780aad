// The calendar time of the tendering libraries (local civil time, no zone stored).
#pragma once

#include <ctime>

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
