// Byte helpers for the DER tests: hex literals, repeats and string views of them.
#pragma once

#include <string>
#include <string_view>

#include "core/base/byte_string.h"

namespace qem::der::test {

// Bytes from hex text; blanks are ignored ("30 03 02 01 05").
inline std::string Hex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string Repeat(char byte, size_t n) { return std::string(n, byte); }

// An owned CqemString holding the bytes.
inline CqemString Bytes(const std::string& bytes) {
  CqemString s;
  if (s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1) throw std::bad_alloc();
  return s;
}

inline std::string ToStd(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

}  // namespace qem::der::test
