// Growable byte vector that keeps a zero byte just past its end, so its bytes read as a C text.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

class ByteString {
 public:
  ByteString() : m_bytes(1, 0) {}
  ByteString(const char* text);  // null gives the empty string
  ByteString(const void* data, std::size_t count) : ByteString() { appendBytes(data, count); }
  explicit ByteString(const std::vector<char>& bytes) : ByteString(bytes.data(), bytes.size()) {}
  explicit ByteString(const std::string& text) : ByteString(text.data(), text.size()) {}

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
  // Appends a zero-terminated text; a null pointer appends nothing.
  void append(const char* text);
  void resize(std::size_t n);
  void clear() { resize(0); }
  // The value as signed decimal text ("%d").
  void assignNumber(int value);
  bool operator==(const ByteString& o) const { return m_bytes == o.m_bytes; }

  // Removes min(count, size - position) bytes at position; nothing at or past the end.
  void erase(std::size_t position, std::size_t count);
  // An empty affix always matches; a longer one never does.
  bool startsWith(const ByteString& prefix) const;
  bool endsWith(const ByteString& suffix) const;
  // The first position at or after start where text (up to its zero) occurs, or -1; the empty
  // text is found at start when start lies inside the string.
  long find(const char* text, std::size_t start = 0) const;
  long find(char byte, std::size_t start = 0) const;
  // Copies with the ASCII letters lowered or raised (whatever the locale; other bytes stay).
  ByteString toLower() const;
  ByteString toUpper() const;
  // atol of the text.
  long toLong() const;
  // Replaces the content by the amount in German notation, rounded to two decimals first:
  // 9876543.21 gives "9.876.543,21" with grouping, "9876543,21" without.
  ByteString& formatAmount(double amount, bool groupThousands);
  // Same length and bytes.
  static bool equals(const ByteString& a, const ByteString& b) { return a == b; }

 private:
  std::vector<unsigned char> m_bytes;  // always one zero byte after the content
};

ByteString& operator+=(ByteString& s, const ByteString& other);
ByteString& operator+=(ByteString& s, const char* text);
ByteString& operator+=(ByteString& s, char c);
// Each UTF-16 unit narrowed to its low byte, without code-page conversion.
ByteString& operator+=(ByteString& s, const wchar_t* text);
ByteString operator+(const ByteString& a, const ByteString& b);

// A character range [begin, end).
struct CharRange {
  const char* begin;
  const char* end;
  // Over a zero-terminated text (a null text gives an empty range).
  static CharRange fromText(const char* text);
};

// The bytes without terminator.
std::ostream& operator<<(std::ostream& out, const ByteString& s);

// Byte-for-byte comparisons of zero-terminated texts; stringLess compares bytes unsigned, a
// shorter prefix first.
bool stringsEqual(const char* a, const char* b);
bool stringsDiffer(const char* a, const char* b);
bool stringLess(const char* a, const char* b);

// Plain run-time allocation for objects that must not take part in the counting rule (Qt
// objects of the user interface); file and line are ignored.
void* newIgnoringLocation(std::size_t size, const char* file, int line);
void deleteIgnoringLocation(void* block) noexcept;

// {first byte, length}; {null, 0} for an empty vector, never a pointer with length 0.
PelmoBuffer_C toPelmoBuffer(const ByteString& bytes);

}  // namespace pelmo
