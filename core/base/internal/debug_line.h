// The debug log's line formats for a given time (the public functions take the current one).
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

namespace qem {

DWORD FormatDebugLine(CqemString& out, const SYSTEMTIME& time, const char* source, int line,
                      const char* message) noexcept;
DWORD FormatDebugClose(CqemString& out, const SYSTEMTIME& time) noexcept;

}  // namespace qem
