// One value of an ini file through the platform's profile reader, with a buffer that grows.
#pragma once

#include "platform/os/types.h"

class CqemString;

namespace qem::ident {

// The value of key in section of file into out. 0x21000001 for a non-empty value; 0 when it is
// missing or empty (out untouched); 0xE100FFFC for a path of 260 characters or more or an empty
// section or key; 0xE100FFFA when the buffer cannot grow.
[[nodiscard]] DWORD ReadIniValue(const char* file, const char* section, const char* key,
                                 CqemString& out) noexcept;

}  // namespace qem::ident
