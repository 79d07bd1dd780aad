// Small text pieces shared by the name and extension texts of core/cert.
#include "core/cert/internal/cert_text.h"

#include "core/der/der_integer.h"
#include "core/base/language_texts.h"
#include "platform/os/text.h"

namespace qem::cert {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 sequence at p (RFC 3629 table), 0 when it is not one.
DWORD Utf8SequenceLength(const BYTE* p, DWORD left) noexcept {
  const BYTE b = p[0];
  if (b < 0x80) return 1;
  DWORD n;
  BYTE low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF)
    n = 2;
  else if (b == 0xE0)
    n = 3, low = 0xA0;
  else if (b == 0xED)
    n = 3, high = 0x9F;  // no encoded surrogates
  else if (b >= 0xE1 && b <= 0xEF)
    n = 3;
  else if (b == 0xF0)
    n = 4, low = 0x90;
  else if (b == 0xF4)
    n = 4, high = 0x8F;  // nothing past U+10FFFF
  else if (b >= 0xF1 && b <= 0xF3)
    n = 4;
  else
    return 0;
  if (left < n || p[1] < low || p[1] > high) return 0;
  for (DWORD i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

bool IsUtf8(const BYTE* data, DWORD length) noexcept {
  for (DWORD i = 0; i < length;) {
    const DWORD n = Utf8SequenceLength(data + i, length - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

void LanguageText(DWORD number, CqemString& out) noexcept {
  if (CqemGetLanguageTexts().FindText(number, out) == QEM_S_OK) return;
  if (CqemGermanTexts().FindText(number, out) == QEM_S_OK) return;
  out.Free();
}

void AppendHexDump(std::string& out, const BYTE* data, DWORD length) {
  out.reserve(out.size() + std::size_t(length) * 3);
  for (DWORD i = 0; i < length; ++i) {
    out.push_back(kHexDigits[data[i] >> 4]);
    out.push_back(kHexDigits[data[i] & 15]);
    out.push_back(' ');
  }
}

void AppendHexPairs(std::string& out, const BYTE* data, DWORD length) {
  out.reserve(out.size() + std::size_t(length) * 2);
  for (DWORD i = 0; i < length; ++i) {
    out.push_back(kHexDigits[data[i] >> 4]);
    out.push_back(kHexDigits[data[i] & 15]);
  }
}

void AppendTextBytes(std::string& out, const BYTE* data, DWORD length) {
  if (length == 0) return;
  if (IsUtf8(data, length)) {
    out.append(reinterpret_cast<const char*>(data), length);
    return;
  }
  for (DWORD i = 0; i < length; ++i) AppendCodePoint(out, data[i]);
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  char bytes[4];
  out.append(bytes, platform::EncodeUtf8(cp, bytes));
}

void PrefixLines(std::string& text, std::string_view prefix) {
  if (text.empty()) return;
  std::string out;
  out.reserve(text.size() + prefix.size() * 2);
  out.append(prefix);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r' && i + 1 < text.size()) out.append(prefix);
  }
  text.swap(out);
}

bool EndsWithCrLf(std::string_view text) noexcept {
  return text.size() >= 2 && text.substr(text.size() - 2) == kCrLf;
}

void AppendIntegerHex(std::string& out, const CqemDerInteger& integer) {
  if (integer.m_bytes.GetLength()) {
    AppendHexPairs(out, integer.m_bytes.GetData(), integer.m_bytes.GetLength());
    return;
  }
  BYTE bytes[4];
  DWORD n = 0;
  for (DWORD v = integer.m_dwValue; n == 0 || v != 0; v >>= 8) bytes[n++] = static_cast<BYTE>(v);
  while (n) {
    const BYTE b = bytes[--n];
    AppendHexPairs(out, &b, 1);
  }
}

bool SmallIntegerValue(const BYTE* content, DWORD length, LONG& value) noexcept {
  if (length == 0 || length > 4) return false;
  // X.690 8.3.3: two's complement, so the first bit carries the sign.
  DWORD v = (content[0] & 0x80) ? 0xFFFFFFFFu : 0;
  for (DWORD i = 0; i < length; ++i) v = (v << 8) | content[i];
  value = static_cast<LONG>(v);
  return true;
}

DWORD Store(const std::string& text, CqemString& out) noexcept {
  if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) {
    out.Free();
    return QEM_E_MEMORY;
  }
  if (text.empty()) out.Free();
  return QEM_S_OK;
}

}  // namespace qem::cert
