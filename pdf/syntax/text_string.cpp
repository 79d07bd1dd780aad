// PDF text strings: PDFDocEncoding, else UTF-16BE with its byte-order mark.
#include "pdf/syntax/text_string.h"

#include <cstdint>
#include <vector>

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

// The characters of a UTF-8 text; false when the bytes are no UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included).
bool DecodeUtf8(std::string_view text, std::vector<char32_t>& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    constexpr std::size_t kNone = 9;
    const std::size_t extra = c < 0x80                  ? 0
                              : c >= 0xC2 && c <= 0xDF ? 1
                              : c >= 0xE0 && c <= 0xEF ? 2
                              : c >= 0xF0 && c <= 0xF4 ? 3
                                                       : kNone;
    if (extra == kNone || i + extra >= text.size()) return false;
    char32_t code = extra == 0 ? c : c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    out.push_back(code);
    i += extra + 1;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>((unit >> 8) & 0xFF);
  out += static_cast<char>(unit & 0xFF);
}

}  // namespace

namespace qem::pdf {

std::string PdfTextStringBytes(std::string_view utf8) {
  std::vector<char32_t> characters;
  if (!DecodeUtf8(utf8, characters)) return std::string(utf8);
  std::string doc;
  doc.reserve(characters.size());
  bool fits = true;
  for (const char32_t c : characters) {
    const int code = ToDocCode(c);
    if (code < 0) {
      fits = false;
      break;
    }
    doc += static_cast<char>(code);
  }
  if (fits) return doc;
  std::string wide = "\xFE\xFF";
  for (const char32_t c : characters) {
    if (c < 0x10000) {
      AppendUnit(wide, c);
    } else {
      AppendUnit(wide, 0xD800 + ((c - 0x10000) >> 10));
      AppendUnit(wide, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

std::string PdfTextStringText(std::string_view bytes) {
  std::string out;
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
        const char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  std::vector<char32_t> characters;
  if (DecodeUtf8(bytes, characters)) return std::string(bytes);
  for (const char c : bytes) {
    const char32_t character = FromDocCode(static_cast<unsigned char>(c));
    AppendUtf8(out, character == 0 ? 0xFFFD : character);
  }
  return out;
}

}  // namespace qem::pdf
