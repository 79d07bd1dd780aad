// PDF text strings: PDFDocEncoding, else UTF-16BE with its byte-order mark.
#include "pdf/syntax/text_string.h"

#include <climits>

#include "platform/os/text.h"

namespace {

// The characters of the codes 0x18 to 0x1F and 0x80 to 0xAD that differ from Latin-1 (0 where
// a code has none); the other codes from 0x20 up are Latin-1, 0x7F and 0x9F none.
constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kHigh[32] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0};

// The character of a PDFDocEncoding code; 0 where the code has none.
char32_t FromDocCode(unsigned char code) {
  if (code >= 0x18 && code <= 0x1F) return kLow[code - 0x18];
  if (code >= 0x80 && code <= 0x9F) return kHigh[code - 0x80];
  if (code == 0x7F || code == 0xAD) return 0;
  if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') return 0;
  return code == 0xA0 ? 0x20AC : code;
}

// The PDFDocEncoding code of a character; -1 where it has none.
int ToDocCode(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
    return static_cast<int>(c);
  if (c == 0x20AC) return 0xA0;
  for (int i = 0; i < 8; ++i)
    if (kLow[i] == c) return 0x18 + i;
  for (int i = 0; i < 31; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

// True when the bytes form UTF-8 (overlong forms, surrogates and values past U+10FFFF not).
bool IsUtf8(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) >
         0;
}

void AppendUnit(std::string& out, char16_t unit) {
  out += static_cast<char>((unit >> 8) & 0xFF);
  out += static_cast<char>(unit & 0xFF);
}

}  // namespace

namespace qem::pdf {

std::string PdfTextStringBytes(std::string_view utf8) {
  if (!IsUtf8(utf8)) return std::string(utf8);
  // Characters past U+FFFF come as surrogates, which have no code: the text goes as UTF-16BE.
  const std::u16string units = platform::Utf8ToUtf16(utf8);
  std::string doc;
  doc.reserve(units.size());
  for (const char16_t unit : units) {
    const int code = ToDocCode(unit);
    if (code < 0) {
      std::string wide = "\xFE\xFF";
      for (const char16_t u : units) AppendUnit(wide, u);
      return wide;
    }
    doc += static_cast<char>(code);
  }
  return doc;
}

std::string PdfTextStringText(std::string_view bytes) {
  std::u16string units;
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    return platform::Utf16ToUtf8(units);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (IsUtf8(bytes)) return std::string(bytes);
  for (const char c : bytes) {
    const char32_t character = FromDocCode(static_cast<unsigned char>(c));
    units += character == 0 ? u'\uFFFD' : static_cast<char16_t>(character);
  }
  return platform::Utf16ToUtf8(units);
}

}  // namespace qem::pdf
