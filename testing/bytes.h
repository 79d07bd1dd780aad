// Byte helpers shared by the tests: hex literals, DER elements and byte-string conversions.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "core/base/byte_string.h"

namespace qem::testing {

// Bytes from hex text; anything but hex digits is ignored ("30 03 02 01 05").
inline std::string Hex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9')
      v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      v = ch - 'A' + 10;
    else
      continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

// A DER element with a one-byte tag around the content (short or long length form).
inline std::string Tlv(unsigned tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
  } else {
    std::string length;
    for (std::size_t v = n; v; v >>= 8) length.insert(length.begin(), static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(0x80 | length.size()));
    out += length;
  }
  return out.append(content);
}

// An owned CqemString holding the bytes.
inline CqemString Bytes(std::string_view bytes) {
  CqemString s;
  if (s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1) throw std::bad_alloc();
  return s;
}

inline std::string ToStd(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

}  // namespace qem::testing
