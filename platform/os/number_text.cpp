// Locale-free number texts on std::to_chars and std::from_chars.
#include "platform/os/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

std::string Write(double value, std::chars_format format, std::optional<int> precision) {
  // 17 digits of fraction on a value up to 1e308 in fixed notation: over 330 characters.
  std::array<char, 400> buffer{};
  const auto result =
      precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, *precision)
                : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
  if (result.ec != std::errc{}) return std::isnan(value) ? "nan" : "inf";
  return std::string(buffer.data(), result.ptr);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  return Write(value, std::chars_format::fixed, std::clamp(decimals, 0, 17));
}

std::string FormatGeneral(double value, int precision) {
  return Write(value, std::chars_format::general, std::clamp(precision, 1, 17));
}

std::string FormatShortest(double value) {
  return Write(value, std::chars_format::general, std::nullopt);
}

// The number at [p, limit) after its blanks; `*end` past it, or nullptr when there is none.
static double ReadNumber(const char* p, const char* limit, const char** end) noexcept {
  *end = nullptr;
  while (p < limit && IsBlank(*p)) ++p;
  bool negative = false;
  const char* digits = p;
  if (digits < limit && (*digits == '+' || *digits == '-')) {
    negative = *digits == '-';
    ++digits;
  }
  // from_chars takes neither a '+' nor a second sign; the sign is ours to apply.
  if (digits < limit && (*digits == '+' || *digits == '-')) return 0.0;
  double value = 0.0;
  const auto result = std::from_chars(digits, limit, value, std::chars_format::general);
  if (result.ptr == digits) return 0.0;
  if (result.ec == std::errc::result_out_of_range) {
    // strtod's answer: HUGE_VAL for an overflow, 0 for an underflow (the exponent tells which).
    const char* e = std::find_if(digits, result.ptr, [](char c) { return c == 'e' || c == 'E'; });
    const bool tiny = e != result.ptr && e + 1 < result.ptr && e[1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  *end = result.ptr;
  return negative ? -value : value;
}

double ParseNumberPrefix(const char* text, const char** end) noexcept {
  if (end) *end = text;
  if (!text) return 0.0;
  const char* stop = nullptr;
  const double value = ReadNumber(text, text + std::strlen(text), &stop);
  if (stop && end) *end = stop;
  return stop ? value : 0.0;
}

std::optional<double> ParseNumber(std::string_view text) noexcept {
  const char* limit = text.data() + text.size();
  const char* stop = nullptr;
  const double value = ReadNumber(text.data(), limit, &stop);
  if (!stop) return std::nullopt;
  while (stop < limit && IsBlank(*stop)) ++stop;
  if (stop != limit) return std::nullopt;
  return value;
}

}  // namespace platform
