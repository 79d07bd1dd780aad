// CqemXmlSignatureList: reading the description's signature list.
#include "core/xmlsig/xml_signature_list.h"

#include <memory>
#include <new>

#include "core/base/byte_string.h"
#include "core/xmlsig/internal/der_walk.h"

// Walks the outer SEQUENCE and parses each inner one into a record of its own. The record's der
// must be set before Parse, which reads from it, and the code Parse returns decides whether the
// record is kept.
DWORD CqemXmlSignatureList::Read(const CqemString& blob) noexcept {
  try {
    CqemDerCursor outer;
    if (blob.ReadTlv(outer) != 0x30) return 0;
    CqemDerCursor item = qem::xmlsig::Inside(outer);
    while (blob.ReadTlv(item) == 0x30) {
      auto signature = std::make_unique<CqemXmlSignature>();
      signature->der.SetViewOfTlv(blob, &item);
      const DWORD rc = signature->Parse();
      if (rc == 0) continue;
      // Records added before this one stay in the list.
      if (rc >= 0x40000000u) return rc;
      Add(std::move(signature));
    }
    return 0x21000001u;
  } catch (const std::bad_alloc&) {
    return 0xE100FFFAu;
  }
}
