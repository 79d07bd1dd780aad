// Byte-string operators of the tendering base layer.
#include "tender/libs/util/byte_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace pelmo {

ByteString::ByteString(const char* text) : ByteString() {
  if (text) appendBytes(text, std::strlen(text));
}

void ByteString::appendBytes(const void* data, std::size_t count) {
  if (!data || count == 0) return;
  const std::size_t old = size();
  if (m_bytes.capacity() < old + count + 1) m_bytes.reserve(old + std::max(old, count) + 1);
  const auto* p = static_cast<const unsigned char*>(data);
  m_bytes.pop_back();
  m_bytes.insert(m_bytes.end(), p, p + count);
  m_bytes.push_back(0);
}

void ByteString::resize(std::size_t n) {
  m_bytes.pop_back();
  m_bytes.resize(n, 0);
  m_bytes.push_back(0);
}

void ByteString::assignNumber(int value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  clear();
  appendBytes(text, static_cast<std::size_t>(n));
}

ByteString& operator+=(ByteString& s, const ByteString& other) {
  s.appendBytes(other.data(), other.size());
  return s;
}

ByteString& operator+=(ByteString& s, const char* text) {
  if (text) s.appendBytes(text, std::strlen(text));
  return s;
}

ByteString& operator+=(ByteString& s, char c) {
  s.appendBytes(&c, 1);
  return s;
}

ByteString& operator+=(ByteString& s, const wchar_t* text) {
  if (!text) return s;
  std::string narrow;
  for (; *text; ++text) narrow.push_back(static_cast<char>(*text & 0xFF));
  s.appendBytes(narrow.data(), narrow.size());
  return s;
}

ByteString operator+(const ByteString& a, const ByteString& b) {
  ByteString out = a;
  out += b;
  return out;
}

PelmoBuffer_C toPelmoBuffer(const ByteString& bytes) {
  if (bytes.empty()) return {nullptr, 0};
  return {bytes.data(), static_cast<uint32_t>(bytes.size())};
}

}  // namespace pelmo
