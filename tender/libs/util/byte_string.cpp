// Byte-string operators of the tendering base layer.
#include "tender/libs/util/byte_string.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ostream>

#include "platform/os/ascii_case.h"
#include "platform/os/number_text.h"

namespace pelmo {

ByteString::ByteString(const char* text) : ByteString() {
  if (text) appendBytes(text, std::strlen(text));
}

// Takes the closing zero off, inserts the bytes and puts the zero back, so m_bytes must never be
// empty on entry; each constructor starts from the one-zero vector for that reason.
void ByteString::appendBytes(const void* data, std::size_t count) {
  if (!data || count == 0) return;
  const std::size_t old = size();
  // Room for the zero is counted in, so the insert and the push_back below cannot reallocate. With
  // 10 bytes held and 3 to add, a capacity under 14 is raised to at least 21.
  if (m_bytes.capacity() < old + count + 1) m_bytes.reserve(old + std::max(old, count) + 1);
  const auto* p = static_cast<const unsigned char*>(data);
  m_bytes.pop_back();
  m_bytes.insert(m_bytes.end(), p, p + count);
  m_bytes.push_back(0);
}

// The zero comes off first so that it does not end up inside the content. Growth fills with zero
// bytes: "abc" resized to 5 holds a, b, c, 0, 0 and then the terminator; resized to 2 it reads
// "ab".
void ByteString::resize(std::size_t n) {
  m_bytes.pop_back();
  m_bytes.resize(n, 0);
  m_bytes.push_back(0);
}

void ByteString::assignNumber(int value) {
  // The longest 32-bit value, "-2147483648", needs 12 bytes with its zero.
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  clear();
  appendBytes(text, static_cast<std::size_t>(n));
}

void ByteString::append(const char* text) {
  if (text) appendBytes(text, std::strlen(text));
}

void ByteString::erase(std::size_t position, std::size_t count) {
  if (position >= size()) return;
  // Cutting count to what is left keeps the terminator out of the erased range and position +
  // count from overflowing: erase(4, 10) on "abcdef" removes 2 bytes and leaves "abcd".
  count = std::min(count, size() - position);
  m_bytes.erase(m_bytes.begin() + static_cast<std::ptrdiff_t>(position),
                m_bytes.begin() + static_cast<std::ptrdiff_t>(position + count));
}

bool ByteString::startsWith(const ByteString& prefix) const {
  return prefix.size() <= size() && std::memcmp(data(), prefix.data(), prefix.size()) == 0;
}

bool ByteString::endsWith(const ByteString& suffix) const {
  return suffix.size() <= size() && std::memcmp(end() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Compares raw bytes, so a zero byte inside the string does not end the search. Looking for "bc"
// in "abcabc" from 2 gives 4.
long ByteString::find(const char* text, std::size_t start) const {
  if (!text || start >= size()) return -1;
  const std::size_t n = std::strlen(text);
  for (std::size_t i = start; i + n <= size(); ++i)
    if (std::memcmp(data() + i, text, n) == 0) return static_cast<long>(i);
  return -1;
}

long ByteString::find(char byte, std::size_t start) const {
  for (std::size_t i = start; i < size(); ++i)
    if (m_bytes[i] == static_cast<unsigned char>(byte)) return static_cast<long>(i);
  return -1;
}

ByteString ByteString::toLower() const {
  ByteString out = *this;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(platform::LowerAscii(static_cast<char>(out[i])));
  return out;
}

ByteString ByteString::toUpper() const {
  ByteString out = *this;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(platform::UpperAscii(static_cast<char>(out[i])));
  return out;
}

// Reading stops at the first character that does not belong to the number: "12abc" gives 12, and a
// text without leading digits gives 0.
long ByteString::toLong() const { return std::atol(c_str()); }

// Prints with a point and two decimals, then rebuilds the text in three parts: the sign as it
// stands, the whole digits with optional grouping, and the decimals behind a comma.
ByteString& ByteString::formatAmount(double amount, bool groupThousands) {
  // The C form first, whatever locale the process set: the point is then the only separator.
  const std::string printed = platform::FormatFixed(amount, 2);
  const std::size_t point = printed.find('.');
  const std::size_t signs = printed.find_first_not_of("+-");
  const std::size_t digitsBegin = signs == std::string::npos ? printed.size() : signs;
  const std::size_t digitsEnd = point == std::string::npos ? printed.size() : point;
  clear();
  appendBytes(printed.data(), digitsBegin);
  for (std::size_t i = digitsBegin; i < digitsEnd; ++i) {
    appendBytes(&printed[i], 1);
    // Digits still to come before the decimals; a separator follows when they form full groups of
    // three. For "-1234.50" the digit 1 leaves 3, which gives "-1.234,50"; the last digit leaves 0
    // and gets none.
    const std::size_t left = digitsEnd - i - 1;
    if (groupThousands && left > 0 && left % 3 == 0) appendBytes(".", 1);
  }
  if (point != std::string::npos) {
    appendBytes(",", 1);
    appendBytes(printed.data() + point + 1, printed.size() - point - 1);
  }
  return *this;
}

CharRange CharRange::fromText(const char* text) { return {text, text ? text + std::strlen(text) : text}; }

std::ostream& operator<<(std::ostream& out, const ByteString& s) {
  return out.write(s.c_str(), static_cast<std::streamsize>(s.size()));
}

// Both texts must be set, as strcmp does not accept a null pointer; the two functions below share
// this rule.
bool stringsEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool stringsDiffer(const char* a, const char* b) { return !stringsEqual(a, b); }
bool stringLess(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

// The global operators are named explicitly, so a block from here belongs to
// deleteIgnoringLocation. Failure throws std::bad_alloc and does not return null.
void* newIgnoringLocation(std::size_t size, const char*, int) { return ::operator new(size); }
void deleteIgnoringLocation(void* block) noexcept { ::operator delete(block); }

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
  // Only the low byte survives: 0x00E4 becomes 0xE4, while 0x20AC becomes 0xAC.
  for (; *text; ++text) narrow.push_back(static_cast<char>(*text & 0xFF));
  s.appendBytes(narrow.data(), narrow.size());
  return s;
}

ByteString operator+(const ByteString& a, const ByteString& b) {
  ByteString out = a;
  out += b;
  return out;
}

// The result points into the string's own storage, so it holds only until the string is changed or
// destroyed.
PelmoBuffer_C toPelmoBuffer(const ByteString& bytes) {
  if (bytes.empty()) return {nullptr, 0};
  return {bytes.data(), static_cast<uint32_t>(bytes.size())};
}

}  // namespace pelmo
