// Element walks of the DER readers, in the (offset, depth, header, length, tag) form of asn1parse.
#include "core/der/tests/der_walkers.h"

#include "core/base/byte_string.h"
#include "core/der/a1_cursor.h"
#include "core/der/der_cursor.h"

namespace qem::der::test {

static void Walk(const CqemString& der, CqemDerCursor& c, unsigned depth, bool readTlv,
                 WalkResult& result) {
  for (;;) {
    const LONG tag = readTlv ? der.ReadTlv(c) : c.ReadNext(der);
    if (tag == -1 || tag == -2) {
      if (tag == -2 || result.last != -2) result.last = tag;
      return;
    }
    result.elements.push_back(
        {c.GetElementOffset(), depth, c.m_dwHeaderLength, c.m_dwContentLength, int(tag)});
    if (c.m_bLenient) {
      CqemString view;
      view.SetViewOfContent(der, &c);
      for (DWORD i = 0; i < view.GetLength(); ++i) result.checksum += view.GetData()[i];
    }
    if (tag & 0x20) {
      CqemDerCursor inner;
      inner.m_bLenient = c.m_bLenient;
      inner.SetToElement(c);
      Walk(der, inner, depth + 1, readTlv, result);
    }
  }
}

WalkResult WalkString(const CqemString& der, bool readTlv, bool lenient) {
  WalkResult result;
  CqemDerCursor c;
  c.m_bLenient = lenient;
  Walk(der, c, 0, readTlv, result);
  return result;
}

WalkResult WalkStream(CqemA1Input& input, bool lenient) {
  struct Open {
    bool indefinite;
    DWORD end;
  };
  WalkResult result;
  std::vector<Open> open;
  CqemA1Cursor c;
  c.m_bLenient = lenient;
  for (;;) {
    result.last = c.ReadNext(input);
    if (c.m_lTag < 0) return result;  // -1, -2, or 0 for an unreadable tag byte
    const DWORD offset = c.GetElementOffset();
    while (!open.empty() && !open.back().indefinite && offset >= open.back().end) open.pop_back();
    result.elements.push_back({offset, unsigned(open.size()), c.m_dwHeaderLength,
                               c.m_bIndefinite ? -1 : (long long)c.m_dwContentLength, int(c.m_lTag)});
    if (c.m_lTag == 0 && c.m_dwHeaderLength == 2) {
      if (!open.empty() && open.back().indefinite) open.pop_back();  // end-of-contents
    } else if (c.m_lTag & 0x20) {
      open.push_back({c.m_bIndefinite != 0, c.m_dwPosition});
      c.StepInside();
    }
  }
}

}  // namespace qem::der::test
