// The kind of a GAEB file, judged from its first bytes, never from its name.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::gaeb {

// "GAEBDAXML" (XML with the root GAEB), "GAEB2000" (#begin[GAEB]), "GAEB90" (an 80-column
// record 00 or T0 with its record number), or "unknown", also for a file that cannot be read.
QEM_PLATFORM_API std::string DetectFileKind(const std::string& path);
QEM_PLATFORM_API std::string DetectFileKindOfBytes(std::string_view head);

}  // namespace platform::gaeb
