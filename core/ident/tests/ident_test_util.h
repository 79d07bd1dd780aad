// Helpers of the identifier tests: hex bytes, CqemString conversions and shell commands.
#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base/byte_string.h"

namespace qem::ident::test {

// Bytes from hex text; blanks are ignored ("06 03 55 04 03").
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

inline CqemString Bytes(std::string_view bytes) {
  CqemString s;
  if (s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1) throw std::bad_alloc();
  return s;
}

inline std::string ToStd(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Runs a /bin/sh command line and returns its standard output; throws when it fails.
inline std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return out;
}

}  // namespace qem::ident::test
