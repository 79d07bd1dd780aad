// Numbers as data (file formats, protocol values, prices): written and read the same way
// whatever locale the process set. The C library's float conversions (printf's %f/%g, strtod,
// atof, sscanf's %f, std::to_string of a double, std::stod) follow LC_NUMERIC, so under a German
// locale they write and expect a decimal comma; the product code calls these instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform {

// As "%.*f" in the C locale: fixed notation, `decimals` digits after the point (0 to 17; 0
// writes no point). Infinity and NaN are written "inf", "-inf", "nan".
QEM_PLATFORM_API std::string FormatFixed(double value, int decimals);

// As "%.*g" in the C locale: `precision` significant digits (1 to 17), trailing zeros dropped.
QEM_PLATFORM_API std::string FormatGeneral(double value, int precision = 6);

// The shortest text that reads back to the same double ("0.1", "1e+300", "12").
QEM_PLATFORM_API std::string FormatShortest(double value);

// Reads the number that starts the text, as strtod does in the C locale: leading blanks
// skipped, an optional sign, digits with an optional '.' fraction and exponent, "inf" and "nan".
// Hexadecimal floats are not numbers here (they read as 0 and stop at the 'x'). *end, when
// given, is set past the number, or to text when there is none (the value is then 0). A comma
// ends the number: "12,34" reads 12 and stops at the comma. A null text reads 0.
QEM_PLATFORM_API double ParseNumberPrefix(const char* text, const char** end = nullptr) noexcept;

// The whole text must be one number (blanks around it allowed): else nothing.
QEM_PLATFORM_API std::optional<double> ParseNumber(std::string_view text) noexcept;

}  // namespace platform
