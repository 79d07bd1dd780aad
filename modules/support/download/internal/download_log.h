// The download class's log lines, through the core library's debug log (off unless enabled).
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace qem::download {

void Log(std::string_view text, std::source_location where = std::source_location::current());

// The header text with the values of Authorization and Proxy-Authorization lines masked, for
// logging: credentials never reach a log.
std::string MaskCredentials(std::string_view headers);

// Eight upper-case hexadecimal digits.
std::string Hex8(unsigned long value);

}  // namespace qem::download
