// Texts of calendar times and the conversion of a UTC time to local time.
#pragma once

#include <string>

#include "tender/libs/util/date_time.h"
#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

using pelmo::formatDateTime;     // "05.01.2026 07:08:09"; "" when every field is 0
using pelmo::formatIsoDateTime;  // "2026-01-05T07:08:09"; "" when every field is 0

// With convert clear the value unchanged; else the same instant in the local zone, with the
// zone's real offset at that instant (half-hour zones and daylight saving included). A value
// the C library cannot convert is given back unchanged.
DateTime utcToLocal(const DateTime& utc, bool convert);

// The decimal value with at least width digits, zero-padded ("%4.4d" for width 4).
std::string formatZeroPadded(int value, int width);

}  // namespace tenmark
