// GAEB texts held as zero-terminated UTF-16 become QStrings code unit for code unit.
#pragma once

#include <string_view>

#include <QString>

namespace tendrix {

// Up to the terminating zero; null gives an empty string.
inline QString toQString(const char16_t* text) {
  if (!text) return {};
  return QString::fromUtf16(text, static_cast<qsizetype>(std::u16string_view(text).size()));
}

inline QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tendrix
