// Fixed-point decimal numbers: parsing, rescaling and the fixed-digit text form.
#include "platform/gaeb/model/decimal.h"

#include <cstdlib>

namespace platform::gaeb {

namespace {

// Any 18-digit number fits a signed 64-bit count, while 19 digits may not, since the maximum is
// about 9.22e18.
constexpr int kMaxDigits = 18;

std::int64_t PowerOfTen(int n) {
  std::int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t units = 0;
  int significant = 0, fraction = 0, digitsSeen = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    ++digitsSeen;
    // Leading zeros are not significant: "0.005" ends with units 5, one significant digit and
    // three fraction digits.
    if (units != 0 || c != '0') ++significant;
    if (significant > kMaxDigits) return std::nullopt;
    units = units * 10 + (c - '0');
    if (point) ++fraction;
  }
  // A sign or point alone has no digit and is refused. The fraction needs its own limit because
  // zeros after the point, as in "0.000", escape the count of significant digits.
  if (digitsSeen == 0 || fraction > kMaxDigits) return std::nullopt;
  return Decimal(negative ? -units : units, fraction);
}

Decimal Decimal::Rescaled(int digits) const {
  if (digits == m_digits) return *this;
  if (digits > m_digits) return Decimal(m_units * PowerOfTen(digits - m_digits), digits);
  const std::int64_t divisor = PowerOfTen(m_digits - digits);
  std::int64_t quotient = m_units / divisor;
  const std::int64_t rest = m_units % divisor;
  // Integer division cuts toward zero, so a rest of half the divisor or more moves the quotient
  // one step away from zero: -1.25 to one digit gives -125 / 10 = -12, rest -5, hence -13, which
  // is -1.3.
  if (std::llabs(rest) * 2 >= divisor) quotient += m_units < 0 ? -1 : 1;
  return Decimal(quotient, digits);
}

std::string Decimal::ToString() const {
  const bool negative = m_units < 0;
  // Magnitude as unsigned so INT64_MIN does not overflow.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(m_units)
                                     : static_cast<std::uint64_t>(m_units);
  std::string digits = std::to_string(magnitude);
  // Zeros in front guarantee a digit before the point: 5 units at three digits become "0005", then
  // "0.005".
  if (static_cast<int>(digits.size()) <= m_digits)
    digits.insert(0, static_cast<std::size_t>(m_digits) + 1 - digits.size(), '0');
  if (m_digits > 0) digits.insert(digits.size() - static_cast<std::size_t>(m_digits), 1, '.');
  if (negative && magnitude != 0) digits.insert(0, 1, '-');
  return digits;
}

bool Decimal::operator==(const Decimal& other) const {
  // Both sides are brought to the finer scale first, so 1.5 equals 1.50 (150 units each).
  const int digits = m_digits > other.m_digits ? m_digits : other.m_digits;
  return Rescaled(digits).m_units == other.Rescaled(digits).m_units;
}

}  // namespace platform::gaeb
