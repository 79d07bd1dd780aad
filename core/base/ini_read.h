// One value of an .ini file, read with a buffer that grows until the value fits, and as a number.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// out := the value of key in section of file (GetPrivateProfileStringA: sections and keys match
// without regard to case, one pair of quotes around the value is removed, a missing file reads
// as a missing value). 0x21000001 for a non-empty value. Otherwise out becomes defaultText, or
// is cleared when that is null, and the result is 0 for an empty or missing value, 0xE100FFFA
// when the buffer cannot grow, 0xE100FFFC for a null or empty file path, a path of 260 bytes or
// more, a null or empty section, or a null or empty key (the reader reads one value, never a
// list of names).
[[nodiscard]] DWORD CqemReadIniString(const char* file, const char* section, const char* key,
                                      CqemString& out, const char* defaultText) noexcept;

// out := the value read by CqemReadIniString converted as strtoul does in base 0 ("0x" hex,
// a leading 0 octal, else decimal; a sign is applied as unsigned negation; conversion stops at
// the first other character, so "abc" gives 0; values beyond 32 bits give 0xFFFFFFFF), or 0 when
// the reading fails. Returns the reader's result.
[[nodiscard]] DWORD CqemIniReadNumber(const char* file, const char* section, const char* key,
                                      DWORD& out) noexcept;
