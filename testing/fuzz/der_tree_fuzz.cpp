// Fuzz target: the DER and BER cursors walking a whole element tree, as the parsers step through it.
#include <cstddef>
#include <cstdint>

#include "core/der/a1_input_string.h"
#include "core/base/byte_string.h"
#include "core/der/a1_cursor.h"
#include "core/base/der_cursor.h"

namespace {

// Nesting that a certificate or CMS document needs is far below this; the bound keeps a crafted
// input of nested headers from turning into a stack overflow of the harness itself.
constexpr unsigned kMaxDepth = 64;

unsigned g_sink = 0;

// Recursive walk with one-byte tags (ReadNext) or multi-byte tags (ReadTlv), reading each
// element's content as a view and as a copy.
void Walk(const CqemString& der, CqemDerCursor& cursor, unsigned depth, bool readTlv) {
  for (;;) {
    const LONG tag = readTlv ? der.ReadTlv(cursor) : cursor.ReadNext(der);
    if (tag < 0) return;
    CqemString view;
    view.SetViewOfContent(der, &cursor);
    g_sink += view.GetLength();
    // Copies of primitive elements only: copying every constructed one too would make the
    // harness itself quadratic in the nesting depth.
    if (!(tag & 0x20)) {
      for (DWORD i = 0; i < view.GetLength(); ++i) g_sink += view.GetData()[i];
      CqemString copy;
      if (der.GetTlv(copy, cursor) == 1) g_sink += copy.GetLength();
    } else if (depth < kMaxDepth) {
      CqemDerCursor inner;
      inner.m_bLenient = cursor.m_bLenient;
      inner.SetToElement(cursor);
      Walk(der, inner, depth + 1, readTlv);
    }
  }
}

// Flat walk of the stream cursor, stepping into constructed elements and reading each one.
void WalkStream(const uint8_t* data, size_t size, bool lenient) {
  CqemA1InputString input(data, static_cast<DWORD>(size));
  CqemA1Cursor cursor;
  cursor.m_bLenient = lenient;
  for (unsigned steps = 0; steps < 100000; ++steps) {
    cursor.ReadNext(input);
    if (cursor.m_lTag < 0 || (cursor.m_lTag == 0 && cursor.m_dwHeaderLength == 0)) return;
    if (cursor.m_lTag & 0x20) {
      cursor.StepInside();
      continue;
    }
    CqemString out;
    cursor.GetContent(input, out);
    g_sink += out.GetLength();
    cursor.GetTlv(input, out);
    g_sink += out.GetLength();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CqemString der;
  der.SetView(data, static_cast<DWORD>(size));
  for (int mode = 0; mode < 4; ++mode) {
    CqemDerCursor cursor;
    cursor.m_bLenient = mode & 1;
    Walk(der, cursor, 0, (mode & 2) != 0);
  }
  WalkStream(data, size, false);
  WalkStream(data, size, true);
  return 0;
}
