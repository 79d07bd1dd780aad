// The download class's log lines, through the core library's debug log (off unless enabled).
#pragma once

#include <string>
#include <string_view>

namespace qem::download {

// The caller's file and line come through the builtins gcc and clang share (clang 14 has no
// std::source_location with libstdc++).
void Log(std::string_view text, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// The header text with the values of Authorization and Proxy-Authorization lines masked, for
// logging: credentials never reach a log.
std::string MaskCredentials(std::string_view headers);

// Eight upper-case hexadecimal digits.
std::string Hex8(unsigned long value);

}  // namespace qem::download
