// Certificate data as display texts: fingerprints, dates and ASN.1 strings.
#pragma once

#include <QString>

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

// SHA-1 of the bytes as 40 lower-case hexadecimal digits.
QString certFingerprintText(const unsigned char* data, unsigned length);
// The time in the user's local date-and-time format, through utcToLocal with fromUtc; a null
// text when every field is zero.
QString dateTimeText(const DateTime& dateTime, bool fromUtc);
// The string value decoded by its tag.
QString asnStringText(const EncodedString& value);

}  // namespace tenmark
