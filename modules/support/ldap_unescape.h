// CqemLdapUnescapeFilter: RFC 4515 escapes ("\2a") of a search filter back into bytes.
#pragma once

#include "core/base/byte_string.h"

// Decodes every backslash followed by two hexadecimal digits into one byte. True with the
// decoded text when at least one escape was decoded and all were well formed; false with an
// empty out string otherwise (no escape, a backslash without two hex digits, no memory).
bool CqemLdapUnescapeFilter(CqemString& out, const char* text) noexcept;
