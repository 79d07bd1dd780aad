// OID texts: CqemOidToText and CqemOidFromText.
#include "core/ident/oid_text.h"

#include "core/ident/internal/oid_codec.h"
#include "core/base/der_cursor.h"
#include "core/base/der_length.h"
#include "core/base/byte_string.h"

#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

namespace {

// Finds the content octets per the three input shapes. False when a SEQUENCE or OID element does
// not read as one.
bool FindContent(const CqemString& oid, const BYTE*& content, DWORD& length) {
  const BYTE* p = oid.GetData();
  const DWORD n = oid.GetLength();
  content = p;
  length = n;
  // A byte below 0x80 is a DER short-form length, so the element fills the input exactly when n is
  // that byte plus 2: 06 03 2A 03 04 has n = 5 = 3 + 2. Input that fails this test falls through
  // as bare content.
  const bool oneShortElement = n >= 2 && p[1] < 0x80 && n == DWORD(p[1]) + 2;
  if (!oneShortElement || (p[0] != 0x30 && p[0] != 0x06)) return true;

  CqemDerCursor cursor;
  LONG tag = cursor.ReadNext(oid);
  if (tag == 0x30) tag = cursor.ReadInside(oid);
  if (tag != 0x06) return false;
  content = p + cursor.m_dwContentOffset;
  length = cursor.m_dwContentLength;
  return true;
}

}  // namespace

DWORD CqemOidToText(const CqemString& oid, CqemString& out) noexcept {
  // Built aside and moved in at the end: out may be the input itself.
  CqemString text;
  const BYTE* content = nullptr;
  DWORD length = 0;
  if (oid.GetLength() == 0 || !FindContent(oid, content, length) || length == 0) {
    out.Free();
    return 0;
  }

  char digits[11];  // up to 10 digits of a 32-bit arc and its dot
  struct Sink {
    CqemString* text;
    char* buffer;
    bool failed = false;
    void operator()(std::uint32_t arc) {
      // Digits come out lowest first, so the text is built backwards from the end: arc 840 writes
      // 0, 4, 8 and then the dot, giving ".840". The do loop runs once for arc 0, which therefore
      // still prints "0".
      char* const end = buffer + 11;
      char* q = end;
      do *--q = static_cast<char>('0' + arc % 10);
      while ((arc /= 10) != 0);
      if (text->GetLength() != 0) *--q = '.';
      if (text->AppendBytes(q, static_cast<DWORD>(end - q)) != 1) failed = true;
    }
  } sink{&text, digits};
  const int arcs = qem::ident::DecodeOidContent(content, length, sink);
  // The sink returns nothing to the decoder, so a failed append is kept in its flag and only
  // checked here.
  if (arcs <= 0 || sink.failed || text.GetLength() == 0) {
    out.Free();
    return 0;
  }
  out.MoveFrom(text);
  return QEM_S_OK;
}

DWORD CqemOidFromText(const CqemString& text, CqemString& out, int form) noexcept {
  try {
    std::vector<BYTE> content;
    auto put = [&content](BYTE b) { content.push_back(b); };
    const std::string_view dotted(text.GetText(), text.GetLength());
    // Fewer than two numbers cannot form the first subidentifier a * 40 + b; "1.2" is the shortest
    // kind of text and becomes the single byte 2A.
    if (qem::ident::EncodeDottedOid(dotted, put) < 2 || content.empty()) return 0;

    CqemString der;
    if (form == kQemOidElement) {
      CqemDerLength length;
      length.SetValue(content.size());
      CqemString encodedLength;
      if (length.Encode(encodedLength) != 1) return 0;
      const BYTE tag = 0x06;
      if (der.AppendBytes(&tag, 1) != 1 ||
          der.AppendBytes(encodedLength.GetData(), encodedLength.GetLength()) != 1)
        return 0;
    }
    if (der.AppendBytes(content.data(), static_cast<DWORD>(content.size())) != 1) return 0;
    // out changes only here, after the steps that can fail, so the early returns and the bad_alloc
    // path leave it as it was.
    out.MoveFrom(der);
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
