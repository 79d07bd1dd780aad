// Character classes, tokens, name escapes and the windowed keyword search.
#include "pdf/lexer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "pdf/pdf_file.h"

namespace {

// The search reads windows of this size and compares at the positions of their first half, so
// an occurrence no longer than the half is never cut by a window edge.
constexpr PDFoffset kWindow = 4096;

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool EndsToken(int c) { return IsWhiteSpace(c) || IsDelimiter(c); }

// The first occurrence starting in [from, limit), -1 when there is none.
PDFoffset FindForwardRaw(std::string_view text, PDFoffset from, PDFoffset limit, CPDFvFile* file) {
  const PDFoffset n = static_cast<PDFoffset>(text.size());
  const PDFoffset window = std::max(kWindow, 2 * n);
  const PDFoffset step = window / 2;
  limit = std::min(limit, file->GetLength());
  std::vector<char> buffer(static_cast<std::size_t>(window));
  for (PDFoffset pos = std::max<PDFoffset>(from, 0); pos < limit; pos += step) {
    const PDFoffset got = file->ReadAt(pos, buffer.data(), window);
    if (got <= 0) break;
    if (std::memchr(buffer.data(), '#', static_cast<std::size_t>(got))) {
      DecodeNameEscapes(buffer.data(), static_cast<std::size_t>(got));
    }
    const PDFoffset last = std::min({step, got - n + 1, limit - pos});
    const char* base = buffer.data();
    for (PDFoffset i = 0; i < last;) {
      const void* hit = std::memchr(base + i, text[0], static_cast<std::size_t>(last - i));
      if (!hit) break;
      i = static_cast<const char*>(hit) - base;
      if (std::memcmp(base + i, text.data(), text.size()) == 0) return pos + i;
      ++i;
    }
  }
  return -1;
}

}  // namespace

bool IsWhiteSpace(int byte) {
  return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
}

bool IsDelimiter(int byte) {
  return byte == 0 || (byte > 0 && std::strchr("()<>[]{}/%", byte) != nullptr);
}

int ReadByteAt(PDFoffset offset, CPDFvFile* file) { return file ? file->ByteAt(offset) : -1; }

bool IsWhiteSpaceAt(CPDFvFile* file, PDFoffset offset) {
  const int c = ReadByteAt(offset, file);
  return c >= 0 && IsWhiteSpace(c);
}

bool IsDelimiterAt(CPDFvFile* file, PDFoffset offset) {
  const int c = ReadByteAt(offset, file);
  return c >= 0 && IsDelimiter(c);
}

PDFoffset SkipWhiteSpace(PDFoffset offset, CPDFvFile* file) {
  PDFoffset count = 0;
  char buffer[256];
  for (;;) {
    const PDFoffset got = file ? file->ReadAt(offset + count, buffer, sizeof buffer) : 0;
    if (got <= 0) return count;
    for (PDFoffset i = 0; i < got; ++i) {
      if (!IsWhiteSpace(static_cast<unsigned char>(buffer[i]))) return count + i;
    }
    count += got;
  }
}

int ReadDigitsAt(PDFoffset offset, CPDFvFile* file, std::int64_t& value) {
  value = 0;
  char buffer[20];
  const PDFoffset got = file ? file->ReadAt(offset, buffer, sizeof buffer) : 0;
  int n = 0;
  for (; n < got && buffer[n] >= '0' && buffer[n] <= '9'; ++n) {
    const int digit = buffer[n] - '0';
    value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
  }
  return n;
}

PDFoffset ReadTokenAt(PDFoffset offset, CPDFvFile* file, std::string& token, std::size_t keep) {
  token.clear();
  PDFoffset n = 0;
  for (;;) {
    const int c = ReadByteAt(offset + n, file);
    if (c < 0 || EndsToken(c)) return n;
    if (token.size() < keep) token.push_back(static_cast<char>(c));
    ++n;
  }
}

bool MatchAt(std::string_view text, PDFoffset offset, CPDFvFile* file) {
  if (text.empty() || !file || offset < 0 || offset >= file->GetLength()) return false;
  // Room for the escapes of a name written with them (three bytes for each of its characters).
  std::string buffer(text.size() * 3, '\0');
  const PDFoffset got = file->ReadAt(offset, buffer.data(), static_cast<PDFoffset>(buffer.size()));
  if (got <= 0) return false;
  buffer.resize(static_cast<std::size_t>(got));
  if (buffer.find('#') != std::string::npos) DecodeNameEscapes(buffer);
  return buffer.size() >= text.size() && buffer.compare(0, text.size(), text) == 0;
}

PDFoffset FindInFile(std::string_view text, PDFoffset offset, CPDFvFile* file, bool forward) {
  if (text.empty() || !file || !file->IsOpen()) return 0;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 127) return 0;
  }
  const PDFoffset length = file->GetLength();
  offset = std::clamp<PDFoffset>(offset, 0, length);
  if (forward) return std::max<PDFoffset>(FindForwardRaw(text, offset, length, file), 0);
  for (PDFoffset limit = offset; limit > 0;) {
    const PDFoffset start = std::max<PDFoffset>(0, limit - kWindow);
    PDFoffset last = -1;
    for (PDFoffset p = FindForwardRaw(text, start, limit, file); p >= 0;
         p = FindForwardRaw(text, p + 1, limit, file)) {
      last = p;
    }
    if (last >= 0) return last;
    limit = start;
  }
  return 0;
}

void DecodeNameEscapes(char* buffer, std::size_t count) {
  bool inName = false;
  for (std::size_t i = 0; i < count; ++i) {
    const int c = static_cast<unsigned char>(buffer[i]);
    if (c == '/') {
      inName = true;
      continue;
    }
    if (!inName) continue;
    if (EndsToken(c)) {
      inName = false;
      continue;
    }
    if (c != '#' || i + 2 >= count) continue;
    const int high = HexValue(static_cast<unsigned char>(buffer[i + 1]));
    const int low = HexValue(static_cast<unsigned char>(buffer[i + 2]));
    if (high < 0 || low < 0 || (high | low) == 0) continue;
    std::size_t end = i + 3;
    while (end < count && !EndsToken(static_cast<unsigned char>(buffer[end]))) ++end;
    buffer[i] = static_cast<char>(high * 16 + low);
    std::memmove(buffer + i + 1, buffer + i + 3, end - (i + 3));
    buffer[end - 2] = ' ';
    buffer[end - 1] = ' ';
  }
}

void DecodeNameEscapes(std::string& buffer) { DecodeNameEscapes(buffer.data(), buffer.size()); }

std::size_t LeadingWhiteSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

std::string_view LeadingToken(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !EndsToken(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(0, i);
}

void TrimLeadingWhiteSpace(std::string& text) { text.erase(0, LeadingWhiteSpace(text)); }

int TokenToInt(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (token[i] - '0'), std::int64_t{INT_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

double TokenToReal(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  const std::size_t start = i;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  }
  double value = 0;
  if (i > start && !(i == start + 1 && token[start] == '.')) {
    std::from_chars(token.data() + start, token.data() + i, value, std::chars_format::fixed);
  }
  return negative ? -value : value;
}
