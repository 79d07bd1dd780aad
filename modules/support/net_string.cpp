// The socket client's text and its text routines.
#include "modules/support/net_string.h"

#include <cstring>
#include <functional>

namespace {

// Works on ASCII letters without the locale, so bytes of 0x80 and above pass through unchanged.
char LowerAscii(char ch) noexcept {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

}  // namespace

CqemNetString::CqemNetString(const char* text) {
  if (text) m_text = text;
}

// A null pointer gives the empty text whatever the length. memchr looks at no more than length
// bytes, so the source needs no NUL of its own.
CqemNetString::CqemNetString(const char* bytes, std::size_t length) {
  if (!bytes) return;
  const void* nul = std::memchr(bytes, 0, length);
  m_text.assign(bytes,
                nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : length);
}

CqemNetString& CqemNetString::Append(const char* text) {
  if (text) m_text += text;
  return *this;
}

CqemNetString& CqemNetString::Assign(const CqemNetString& other) {
  if (this != &other) m_text = other.m_text;
  return *this;
}

// With "abcdef", Sub(1, 3) gives "bcd" (3 - 1 + 1 characters) and Sub(1, 6) gives the empty text,
// since 6 is already the length.
CqemNetString CqemNetString::Sub(DWORD start, DWORD end) const {
  if (end >= m_text.size() || end < start) return {};
  return CqemNetString(m_text.data() + start, static_cast<std::size_t>(end - start) + 1);
}

// "a.b." cut at '.' gives "a", "b" and "" with drop, and "a.", "b." and "" without it. The last
// part is added even when nothing follows the final separator.
CqemHTTPHeaderList<CqemNetString> CqemNetString::Split(char separator, bool drop) const {
  CqemHTTPHeaderList<CqemNetString> parts;
  if (m_text.empty()) return parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = m_text.find(separator, from);
    if (at == std::string::npos) {
      parts.Append(CqemNetString(m_text.data() + from, m_text.size() - from));
      return parts;
    }
    parts.Append(CqemNetString(m_text.data() + from, at - from + (drop ? 0 : 1)));
    from = at + 1;
  }
}

CqemNetString& CqemNetString::TrimLeft() {
  // For a text of blanks the search gives npos, and erase(0, npos) empties it.
  m_text.erase(0, m_text.find_first_not_of(' '));
  return *this;
}

CqemNetString& CqemNetString::TrimRight() {
  const std::size_t last = m_text.find_last_not_of(' ');
  m_text.erase(last == std::string::npos ? 0 : last + 1);
  return *this;
}

// The test of text[i] stops at the NUL of a shorter text before anything behind it is read. A
// longer text is caught by the last line: "Ab" against "aBc" leaves 'c' and gives false.
bool CqemNetString::EqualsNoCase(const char* text) const noexcept {
  if (!text) return m_text.empty();
  std::size_t i = 0;
  for (; i < m_text.size(); ++i) {
    if (!text[i] || LowerAscii(text[i]) != LowerAscii(m_text[i])) return false;
  }
  return text[i] == 0;
}

CqemNetString operator+(const CqemNetString& a, const CqemNetString& b) {
  CqemNetString joined(a);
  joined.Append(b);
  return joined;
}

DWORD CqemNetTextLength(const char* text) noexcept {
  return text ? static_cast<DWORD>(std::strlen(text)) : 0;
}

int CqemNetTextCompare(const char* a, const char* b) noexcept {
  // std::less gives pointers a total order, which the plain < operator does not promise for
  // unrelated ones.
  if (!a || !b) return a == b ? 0 : (std::less<const char*>()(a, b) ? -1 : 1);
  return std::strcmp(a, b);
}

void CqemNetTextCopyBounded(char* target, const char* source, std::size_t n) noexcept {
  if (!target) return;
  std::size_t i = 0;
  if (source) {
    for (; i < n && source[i]; ++i) target[i] = source[i];
  }
  for (; i < n; ++i) target[i] = 0;
}
