// Growable byte vector that keeps a zero byte just past its end, so its bytes read as a C text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

class ByteString {
 public:
  ByteString() : m_bytes(1, 0) {}
  ByteString(const char* text);  // null gives the empty string
  ByteString(const void* data, std::size_t count) : ByteString() { appendBytes(data, count); }

  std::size_t size() const { return m_bytes.size() - 1; }
  bool empty() const { return size() == 0; }
  unsigned char* data() { return m_bytes.data(); }
  const unsigned char* data() const { return m_bytes.data(); }
  const unsigned char* begin() const { return data(); }
  const unsigned char* end() const { return data() + size(); }
  unsigned char& operator[](std::size_t i) { return m_bytes[i]; }
  unsigned char operator[](std::size_t i) const { return m_bytes[i]; }
  // The bytes as a zero-terminated text ("" when empty).
  const char* c_str() const { return reinterpret_cast<const char*>(m_bytes.data()); }
  std::string toStdString() const { return std::string(c_str(), size()); }

  // Nothing for a null pointer; a string at least doubles its capacity when it grows.
  void appendBytes(const void* data, std::size_t count);
  void resize(std::size_t n);
  void clear() { resize(0); }
  // The value as signed decimal text ("%d").
  void assignNumber(int value);
  bool operator==(const ByteString& o) const { return m_bytes == o.m_bytes; }

 private:
  std::vector<unsigned char> m_bytes;  // always one zero byte after the content
};

ByteString& operator+=(ByteString& s, const ByteString& other);
ByteString& operator+=(ByteString& s, const char* text);
ByteString& operator+=(ByteString& s, char c);
// Each UTF-16 unit narrowed to its low byte, without code-page conversion.
ByteString& operator+=(ByteString& s, const wchar_t* text);
ByteString operator+(const ByteString& a, const ByteString& b);

// {first byte, length}; {null, 0} for an empty vector, never a pointer with length 0.
PelmoBuffer_C toPelmoBuffer(const ByteString& bytes);

}  // namespace pelmo
