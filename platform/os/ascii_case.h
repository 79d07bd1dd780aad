// Case of keys, names and tokens as data (section and key names, header and scheme names, hex
// digits, file extensions, switches): only 'A'-'Z' and 'a'-'z' change, whatever locale the
// process set. The C library's tolower, toupper, strcasecmp and their wide forms follow
// LC_CTYPE, so under tr_TR "I" is no capital of "i" there and "VISIBLE" never equals "visible";
// the product code calls these instead. Every other byte or UTF-16 unit stays as it is (UTF-8
// sequences pass through whole); text a person reads keeps its own case rules.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform {

constexpr char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }
constexpr char UpperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
constexpr char16_t LowerAscii(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
}
constexpr char16_t UpperAscii(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

// The text with its ASCII letters lowered or raised.
QEM_PLATFORM_API std::string LowerAsciiText(std::string_view text);
QEM_PLATFORM_API std::string UpperAsciiText(std::string_view text);
QEM_PLATFORM_API std::u16string LowerAsciiText(std::u16string_view text);

// Equal but for the case of ASCII letters (lengths must match: a view is compared to its end,
// not to a NUL).
QEM_PLATFORM_API bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
QEM_PLATFORM_API bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept;

// As strcasecmp in the C locale, but -1, 0 or 1 as a sorts before, with or after b: the letters
// compared lowered, the other bytes as unsigned values; a prefix sorts first.
QEM_PLATFORM_API int CompareNoCase(std::string_view a, std::string_view b) noexcept;

// Whether the text begins or ends with the affix, ASCII case aside (an empty affix always).
QEM_PLATFORM_API bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept;
QEM_PLATFORM_API bool EndsWithNoCase(std::string_view text, std::string_view suffix) noexcept;

}  // namespace platform
