// CqemExtensionList: reading the Extensions SEQUENCE.
#include "core/cert/extension_list.h"

#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"

#include <memory>
#include <new>

namespace {

// One Extension ::= SEQUENCE { extnID, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING },
// or one Attribute ::= SEQUENCE { type, values SET }.
bool ReadExtension(const CqemString& source, const CqemDerCursor& element,
                   CqemExtension& extension) {
  CqemDerCursor c;
  c.SetToElement(element);
  if (c.ReadNext(source) != 0x06 || source.GetTlv(extension.m_oid, c) != 1) return false;
  extension.m_lId = CqemOidToId(extension.m_oid);
  LONG tag = c.ReadNext(source);
  if (tag == 0x01) {
    extension.m_lCritical = c.m_dwContentLength ? source.GetData()[c.m_dwContentOffset] : 0;
    tag = c.ReadNext(source);
  }
  // An extension's value is an OCTET STRING; an attribute certificate's attributes, read by the
  // same list, carry a SET of values there.
  return tag > 0 && source.GetTlv(extension.m_value, c) == 1;
}

}  // namespace

DWORD CqemExtensionList::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  DeleteAll();
  CqemDerCursor list;
  if (cursor) list.SetToElement(*cursor);
  if (list.ReadNext(source) != 0x30) return 0;
  CqemDerCursor c;
  c.SetToElement(list);
  for (LONG tag = c.ReadNext(source); tag > 0; tag = c.ReadNext(source)) {
    if (tag != 0x30) continue;
    try {
      auto extension = std::make_unique<CqemExtension>();
      if (ReadExtension(source, c, *extension)) Add(std::move(extension));
    } catch (const std::bad_alloc&) {
      return QEM_E_MEMORY;
    }
  }
  return QEM_S_OK;
}
