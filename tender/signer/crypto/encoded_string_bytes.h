// The text of an encoded ASN.1 value as a byte string.
#pragma once

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

namespace tenmark::EncodedString {
// What the ASN.1 library's text conversion writes for the value (empty when it gives none).
pelmo::ByteString toByteString(const ::EncodedString& value);
}  // namespace tenmark::EncodedString
