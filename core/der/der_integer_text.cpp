// CqemDerInteger: the decimal text of a value of any length (serial numbers, CRL numbers).
#include "core/der/der_integer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"

namespace {

// Decimal digits of the unsigned big-endian magnitude, by repeated division by 10.
std::string Decimal(std::vector<BYTE> magnitude) {
  std::string digits;
  auto first = std::find_if(magnitude.begin(), magnitude.end(), [](BYTE b) { return b != 0; });
  while (first != magnitude.end()) {
    unsigned remainder = 0;
    for (auto it = first; it != magnitude.end(); ++it) {
      const unsigned current = (remainder << 8) | *it;
      *it = static_cast<BYTE>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
    first = std::find_if(first, magnitude.end(), [](BYTE b) { return b != 0; });
  }
  if (digits.empty()) digits = "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

DWORD CqemDerInteger::ToDecimalText(CqemString& out) const noexcept {
  try {
    std::string text;
    if (m_bytes.GetLength() == 0) {
      text = std::to_string(m_dwValue);
    } else {
      std::vector<BYTE> bytes(m_bytes.GetData(), m_bytes.GetData() + m_bytes.GetLength());
      const bool negative = (bytes[0] & 0x80) != 0;
      if (negative) {
        // Two's complement: invert and add one for the magnitude.
        for (BYTE& b : bytes) b = static_cast<BYTE>(~b);
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
          if (++*it != 0) break;
      }
      text = (negative ? "-" : "") + Decimal(std::move(bytes));
    }
    if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) throw std::bad_alloc();
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    out.Free();
    return QEM_E_EXCEPTION;
  }
}
