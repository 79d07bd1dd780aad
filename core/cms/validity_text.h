// CqemValidityLine: the line that says whether a signer certificate was valid at one moment.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

// The line for the status word R of the certificate judged at moment (its default display
// form in place of "%1"): R >= 0xC0000000 text 5275 (invalid), R >= 0x80000000 text 5272
// (revocation lists too old); for a time-stamp moment bit 0x40000000 gives text 5273 (lists
// issued before it); anything else text 5005 (valid). A text the language modules lack is the
// German default. 0x21000001; 0xE100FFFC for a moment that is not a valid time.
DWORD CqemValidityLine(DWORD statusWord, const CqemTime& moment, BOOL timeStampMoment,
                       CqemString& out) noexcept;
