// Small DER walking helpers of the XML signature description reader.
#pragma once

#include <new>

#include "core/base/byte_string.h"
#include "core/base/der_cursor.h"

namespace qem::xmlsig {

// A cursor on the first content byte of the element outer read last, limited to its end.
inline CqemDerCursor Inside(const CqemDerCursor& outer) {
  CqemDerCursor inner;
  inner.SetToElement(outer);
  return inner;
}

// out := a view of the content (or the whole element) under c.
inline void ViewContent(CqemString& out, const CqemString& source, const CqemDerCursor& c) {
  out.SetViewOfContent(source, &c);
}
inline void ViewTlv(CqemString& out, const CqemString& source, const CqemDerCursor& c) {
  out.SetViewOfTlv(source, &c);
}

// out := an owned copy of the content under c.
inline void CopyContent(CqemString& out, const CqemString& source, const CqemDerCursor& c) {
  if (source.GetTlvContent(out, c) != 1) throw std::bad_alloc();
}

}  // namespace qem::xmlsig
