// Element walks of the DER readers, in the (offset, depth, header, length, tag) form of asn1parse.
#include "core/der/tests/der_walkers.h"

#include "core/base/byte_string.h"
#include "core/der/a1_cursor.h"
#include "core/base/der_cursor.h"
#include "core/der/der_file.h"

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

namespace {

// The elements a flat walk is inside of, to give each element its depth.
class OpenElements {
 public:
  unsigned DepthAt(DWORD offset) {
    while (!m_open.empty() && !m_open.back().indefinite && offset >= m_open.back().end)
      m_open.pop_back();
    return unsigned(m_open.size());
  }
  void Enter(bool indefinite, DWORD end) { m_open.push_back({indefinite, end}); }
  void EndOfContents() {
    if (!m_open.empty() && m_open.back().indefinite) m_open.pop_back();
  }

 private:
  struct Open {
    bool indefinite;
    DWORD end;
  };
  std::vector<Open> m_open;
};

}  // namespace

WalkResult WalkFile(const std::string& path) {
  WalkResult result;
  CqemDerFile file;
  result.last = static_cast<LONG>(file.Open(path.c_str()));
  if (result.last != static_cast<LONG>(QEM_S_OK)) return result;
  OpenElements open;
  bool inside = false;
  for (;;) {
    result.last = inside ? file.ReadInside() : file.ReadNext();
    inside = false;
    if (result.last < 0) return result;
    const DWORD offset = file.GetContentStart() - file.GetHeaderLength();
    const bool indefinite = file.GetHeaderLength() == 2 && file.GetHeader()[1] == 0x80;
    const LONG tag = file.GetTag();
    result.elements.push_back({offset, open.DepthAt(offset), file.GetHeaderLength(),
                               indefinite ? -1 : (long long)file.GetContentLength(), int(tag)});
    if (tag == 0 && file.GetHeaderLength() == 2) {
      open.EndOfContents();
    } else if (tag & 0x20) {
      open.Enter(indefinite, file.GetPosition());
      inside = true;
    }
  }
}

WalkResult WalkStream(CqemA1Input& input, bool lenient) {
  WalkResult result;
  OpenElements open;
  CqemA1Cursor c;
  c.m_bLenient = lenient;
  for (;;) {
    result.last = c.ReadNext(input);
    if (c.m_lTag < 0) return result;  // -1, -2, or 0 for an unreadable tag byte
    const DWORD offset = c.GetElementOffset();
    result.elements.push_back({offset, open.DepthAt(offset), c.m_dwHeaderLength,
                               c.m_bIndefinite ? -1 : (long long)c.m_dwContentLength,
                               int(c.m_lTag)});
    if (c.m_lTag == 0 && c.m_dwHeaderLength == 2) {
      open.EndOfContents();
    } else if (c.m_lTag & 0x20) {
      open.Enter(c.m_bIndefinite != 0, c.m_dwPosition);
      c.StepInside();
    }
  }
}

}  // namespace qem::der::test
