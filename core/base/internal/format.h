// printf into a CqemString, sized from the formatted length.
#pragma once

#include "core/base/byte_string.h"

namespace qem {

// out := the formatted text. The Allocate result, or 0xE100FFFC for a bad format.
DWORD Format(CqemString& out, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

}  // namespace qem
