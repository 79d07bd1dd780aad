// Fixed-point decimal numbers of GAEB values: a 64-bit count of units at a given number of
// fraction digits, so amounts never pass through binary floating point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::gaeb {

class QEM_PLATFORM_API Decimal final {
 public:
  constexpr Decimal() = default;
  constexpr Decimal(std::int64_t units, int digits) : m_units(units), m_digits(digits) {}

  // A decimal text with a point ("-12.5", "+3", ".25", "7."), leading and trailing blanks
  // allowed; nullopt for anything else (a comma, grouping, exponents, more than 18 digits).
  static std::optional<Decimal> Parse(std::string_view text);

  std::int64_t Units() const { return m_units; }
  int Digits() const { return m_digits; }
  bool IsZero() const { return m_units == 0; }

  // The value at digits fraction digits, rounded half away from zero.
  Decimal Rescaled(int digits) const;
  // "-1234.500" style: a point, exactly Digits() fraction digits, no grouping.
  std::string ToString() const;

  bool operator==(const Decimal& other) const;

 private:
  std::int64_t m_units = 0;
  int m_digits = 0;
};

}  // namespace platform::gaeb
