// CqemInflate: zlib-compressed bytes (RFC 1950) inflated in place.
#pragma once

#include "platform/os/types.h"

class CqemString;

// Replaces the string's bytes by the inflated ones and returns 1. Returns 0, with the string as
// it was, for anything that is not one whole zlib stream: an empty string, raw deflate data
// without the header, a preset dictionary, a bad block, a cut-off stream, a wrong Adler-32, or
// an output that would not fit a byte string.
DWORD CqemInflate(CqemString& data) noexcept;
