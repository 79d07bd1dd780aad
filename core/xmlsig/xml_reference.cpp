// CqemXmlReference: reading one reference element.
#include "core/xmlsig/xml_reference.h"

#include <new>

#include "core/der/der_integer.h"
#include "core/xmlsig/internal/der_walk.h"

using qem::xmlsig::CopyContent;
using qem::xmlsig::Inside;
using qem::xmlsig::ViewContent;

namespace {

// The INTEGER or ENUMERATED inside the element under c; 0 when there is none.
DWORD InnerNumber(const CqemString& source, const CqemDerCursor& c) {
  CqemDerInteger value;
  return value.ReadDer(source, &c) == QEM_S_OK ? value.m_dwValue : 0;
}

}  // namespace

DWORD CqemXmlReference::Read() noexcept {
  try {
    CqemDerCursor outer;
    if (der.ReadTlv(outer) != 0x30) return 0;
    CqemDerCursor c = Inside(outer);
    if (der.ReadTlv(c) != 0xA0) return 0;
    ViewContent(digestValue, der, c);
    if (der.ReadTlv(c) != 0xA1) return 0;
    CopyContent(digestMethod, der, c);
    if (der.ReadTlv(c) != 0xA2) return 0;
    ViewContent(data, der, c);
    if (der.ReadTlv(c) != 0xA3) return 0;
    number3 = InnerNumber(der, c);
    if (der.ReadTlv(c) != 0xA4) return 0;
    number4 = InnerNumber(der, c);
    if (der.ReadTlv(c) != 0xA5) return 0;
    referenceFlags = InnerNumber(der, c);
    // An optional [6]: the reference's URI as written, so a failing reference can be named.
    if (der.ReadTlv(c) == 0xA6) CopyContent(uri, der, c);
    return 0x21000001u;
  } catch (const std::bad_alloc&) {
    return 0xE100FFFAu;
  }
}
