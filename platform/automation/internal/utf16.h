// UTF-8 <-> UTF-16 for names and messages that cross into automation strings.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

namespace platform::automation {

// Ill-formed input (bad UTF-8, unpaired surrogates) becomes U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Automation compares member names and ProgIDs without regard to ASCII case.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
std::u16string AsciiLower(std::u16string_view text);

// The text of a BSTR, embedded NULs kept; empty for null.
std::u16string_view BstrView(OLECHAR* bstr);

}  // namespace platform::automation
