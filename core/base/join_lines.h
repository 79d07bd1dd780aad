// Multi-line display texts put on one line for list views.
#pragma once

#include <string>
#include <string_view>

#include "core/base/byte_string.h"

// Every CR LF becomes ", ", except after a line that ends with ':' (a label whose value follows
// on the next, indented line): there one space, the value's indentation dropped; a trailing ", "
// goes. skipBlankLines: an empty line adds no separator of its own.
std::string CqemJoinedLines(std::string_view text, bool skipBlankLines = false);
void CqemJoinLines(CqemString& text);
