// DER values as display text (UTF-8) and the code-page conversions.
#include "core/cert/der_value_text.h"

#include "core/base/byte_string.h"

#include "core/der/time_value.h"
#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "platform/os/text.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

using qem::cert::AppendCodePoint;
using qem::cert::AppendHexDump;
using qem::cert::AppendHexPairs;
using qem::cert::AppendTextBytes;
using qem::cert::EndsWithCrLf;
using qem::cert::kCrLf;
using qem::cert::kIndent;

namespace {

// Deeper nesting than any certificate value needs is shown as a hex dump, so a hostile value
// cannot exhaust the stack.
constexpr int kMaxDepth = 32;

struct Element {
  LONG tag;
  DWORD offset;  // first byte of the header
  DWORD length;  // header and content
  DWORD contentOffset;
  DWORD contentLength;
};

// The top-level elements of data (one-byte tags), up to the end, a tag 0 or a broken header.
std::vector<Element> ReadElements(const CqemString& data) {
  std::vector<Element> elements;
  CqemDerCursor c;
  for (;;) {
    const LONG tag = c.ReadNext(data);
    if (tag <= 0) break;
    // A strict read never passes the string's end, so the ranges below lie inside it.
    elements.push_back({tag, c.GetElementOffset(), c.m_dwHeaderLength + c.m_dwContentLength,
                        c.m_dwContentOffset, c.m_dwContentLength});
  }
  return elements;
}

bool IsConstructed(LONG tag) { return (tag & 0x20) != 0; }

// A view of bytes [offset, offset + length) of s.
CqemString ViewOf(const CqemString& s, DWORD offset, DWORD length) {
  CqemString view;
  view.SetViewAt(s, offset, length);
  return view;
}

class Renderer {
 public:
  // The text of every element of input into target; false for a rejected BMPString.
  bool Render(const CqemString& input, std::string& target, int depth);

 private:
  void RenderOctetString(const CqemString& input, const Element& e, std::string& target, int depth);
  void RenderConstructed(const CqemString& input, const Element& e, std::string& target, int depth);
};

std::string Utf8Text(const BYTE* data, DWORD length) {
  // ANSI is UTF-8: the round trip through UTF-16 turns ill-formed bytes into U+FFFD.
  std::string text = platform::Utf16ToUtf8(
      platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), length)));
  // Repairs of text that went through T.61 before: the diaeresis prefix read as 'È' in front
  // of o and u stands for ö and ü.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xC3\x88") == 0 && i + 2 < text.size() &&
        (text[i + 2] == 'o' || text[i + 2] == 'u')) {
      out += text[i + 2] == 'o' ? "\xC3\xB6" : "\xC3\xBC";
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// T61String as certificates carry it: CAs and OpenSSL write Latin-1 bytes; the T.61 diaeresis
// (C8 before the vowel) and its ß (FB) are read as T.61.
std::string T61Text(const BYTE* data, DWORD length) {
  std::string out;
  for (DWORD i = 0; i < length; ++i) {
    const BYTE b = data[i];
    if (b == 0xC8 && i + 1 < length) {
      static constexpr char kBase[] = "AOUaou";
      static constexpr char32_t kUmlaut[] = {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC};
      bool done = false;
      for (int k = 0; k < 6 && !done; ++k) {
        if (data[i + 1] == static_cast<BYTE>(kBase[k])) {
          AppendCodePoint(out, kUmlaut[k]);
          ++i;
          done = true;
        }
      }
      if (done) continue;
    }
    AppendCodePoint(out, b == 0xFB ? 0xDF : b);
  }
  return out;
}

// BMPString: big-endian UTF-16 (X.680 41.4); an odd length is no such text.
bool BmpText(const BYTE* data, DWORD length, std::string& out) {
  if (length % 2) return false;
  std::u16string units;
  units.reserve(length / 2);
  for (DWORD i = 0; i < length; i += 2) units.push_back(char16_t((data[i] << 8) | data[i + 1]));
  while (!units.empty() && units.back() == 0) units.pop_back();  // zero padding of some encoders
  out = platform::Utf16ToUtf8(units);
  return true;
}

bool Renderer::Render(const CqemString& input, std::string& target, int depth) {
  bool accepted = true;
  const BYTE* data = input.GetData();
  for (const Element& e : ReadElements(input)) {
    const BYTE* content = data + e.contentOffset;
    std::string text;
    bool replace = false;
    switch (e.tag) {
      case 0x01:
        if (e.contentLength == 1) text = content[0] ? "ja" : "nein";
        break;
      case 0x02: {
        LONG value;
        if (qem::cert::SmallIntegerValue(content, e.contentLength, value)) {
          text = std::to_string(value);
          replace = true;
        } else if (e.contentLength > 4) {
          text = "0x";
          AppendHexPairs(text, content, e.contentLength);
          replace = true;
        }
        break;
      }
      case 0x04:
        RenderOctetString(input, e, target, depth);
        continue;
      case 0x06: {
        CqemString name;
        (void)CqemOidName(ViewOf(input, e.offset, e.length), kQemNameShort, name);
        text = qem::cert::View(name);
        break;
      }
      case 0x0C:
        text = Utf8Text(content, e.contentLength);
        replace = true;
        break;
      case 0x13:
      case 0x16:
      case 0x1A:
        AppendTextBytes(text, content, e.contentLength);
        replace = true;
        break;
      case 0x14:
        text = T61Text(content, e.contentLength);
        replace = true;
        break;
      case 0x18: {
        CqemTime time;
        CqemString formatted;
        if (time.ReadDer(ViewOf(input, e.offset, e.length)) == QEM_S_OK &&
            time.Format(formatted, "") == QEM_S_OK)
          text = qem::cert::View(formatted);
        break;
      }
      case 0x1E:
        replace = true;
        if (!BmpText(content, e.contentLength, text)) {
          target.clear();
          accepted = false;
          continue;
        }
        break;
      case 0x30:
      case 0x31:
      case 0xA0:
      case 0xA1:
      case 0xA2:
      case 0xA3:
      case 0xA4:
      case 0xA5:
        RenderConstructed(input, e, target, depth);
        continue;
      case 0x81:
      case 0x83:
      case 0x84:
      case 0x85:
      case 0x86:
      case 0x87:
      case 0x88:
      case 0x89:
        AppendTextBytes(text, content, e.contentLength);
        break;
      case 0x82:  // an INTEGER's hex: the value of up to four bytes, else the bytes
        if (e.contentLength >= 1 && e.contentLength <= 4) {
          DWORD value = 0;
          for (DWORD i = 0; i < e.contentLength; ++i) value = (value << 8) | content[i];
          char digits[16];
          std::snprintf(digits, sizeof digits, "0x%X", static_cast<unsigned>(value));
          text = digits;
        } else if (e.contentLength > 4) {
          text = "0x";
          AppendHexPairs(text, content, e.contentLength);
        }
        break;
      default:  // 0x80 and every element without a text of its own
        AppendHexDump(text, data + e.offset, e.length);
        replace = true;
        break;
    }
    if (replace)
      target = std::move(text);
    else
      target += text;
  }
  return accepted;
}

void Renderer::RenderOctetString(const CqemString& input, const Element& e, std::string& target,
                                 int depth) {
  const CqemString content = ViewOf(input, e.contentOffset, e.contentLength);
  CqemDerCursor c;
  const bool oneElement =
      depth < kMaxDepth && c.ReadNext(content) > 0 && c.m_dwPosition == e.contentLength;
  if (!oneElement) {
    std::string dump;
    AppendHexDump(dump, input.GetData() + e.offset, e.length);
    target = std::move(dump);
    return;
  }
  std::string nested;
  Render(content, nested, depth + 1);
  if (!target.empty()) qem::cert::PrefixLines(nested, kIndent);
  target += nested;
  if (!target.empty() && !EndsWithCrLf(target)) target += kCrLf;
}

void Renderer::RenderConstructed(const CqemString& input, const Element& e, std::string& target,
                                 int depth) {
  if (depth >= kMaxDepth) {
    std::string dump;
    AppendHexDump(dump, input.GetData() + e.offset, e.length);
    target = std::move(dump);
    return;
  }
  const CqemString content = ViewOf(input, e.contentOffset, e.contentLength);
  const std::vector<Element> inner = ReadElements(content);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    std::string part;
    Render(ViewOf(content, inner[i].offset, inner[i].length), part, depth + 1);
    if (part.empty()) continue;
    // An attribute reads as its name, "=", its value; a constructed value goes below the name.
    if (i > 0 && inner[i - 1].tag == 0x06 && IsConstructed(inner[i].tag))
      qem::cert::PrefixLines(part, kIndent);
    text += part;
    if (inner[i].tag == 0x06 && i + 1 < inner.size() && !IsConstructed(inner[i + 1].tag))
      text += '=';
    else if (!EndsWithCrLf(text))
      text += kCrLf;
  }
  target += text;
}

// The code-page round trip of both directions (ANSI is UTF-8).
DWORD ConvertText(const char* text, DWORD length, CqemString& out) noexcept {
  try {
    const std::string converted =
        text ? platform::Utf16ToUtf8(platform::Utf8ToUtf16(std::string_view(text, length)))
             : std::string();
    CqemString result;
    if (result.SetBytes(converted.data(), static_cast<DWORD>(converted.size())) != 1)
      return QEM_E_MEMORY;
    out.MoveFrom(result);
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

}  // namespace

DWORD CqemSetDerText(CqemString& out, const CqemString& source,
                     const CqemDerCursor* cursor) noexcept {
  try {
    // A work copy: source may be out.
    CqemString input;
    const DWORD rc = input.AssignContent(source, cursor);
    if (rc != 1) {  // no memory, or a cursor whose element lies outside source: no text
      out.Free();
      return rc == QEM_E_MEMORY ? QEM_E_MEMORY : 1;
    }
    std::string text;
    const bool accepted = Renderer().Render(input, text, 0);
    if (qem::cert::Store(text, out) != QEM_S_OK) return QEM_E_MEMORY;
    return accepted ? 1 : 0;
  } catch (const std::bad_alloc&) {
    out.Free();
    return QEM_E_MEMORY;
  }
}

DWORD CqemSetUtf8FromAnsi(CqemString& out, const char* text, DWORD length) noexcept {
  return ConvertText(text, length, out);
}

DWORD CqemSetAnsiFromUtf8(CqemString& out, const char* text, DWORD length) noexcept {
  return ConvertText(text, length, out);
}
