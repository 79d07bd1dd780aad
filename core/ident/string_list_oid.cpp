// CqemStringList::FindOid: the list's search by OID, beside the OID codec it encodes with.
#include "core/base/string_list.h"

#include <cstring>

#include "core/der/der_cursor.h"
#include "core/ident/oid_text.h"

LONG CqemStringList::FindOid(const char* dottedOid) const noexcept {
  if (!dottedOid) return -1;
  CqemString oid;
  if (!CqemSucceeded(CqemOidFromText(CqemString(dottedOid), oid, kQemOidContentOnly))) return -1;
  for (DWORD i = m_strings.GetCount(); i > 0; --i) {
    const CqemString& entry = *m_strings[i - 1];
    CqemDerCursor cursor;
    if (entry.ReadTlv(cursor) < 0) continue;
    CqemString content;
    entry.GetTlvContent(content, cursor);
    if (content.GetLength() >= oid.GetLength() &&
        std::memcmp(content.GetData(), oid.GetData(), oid.GetLength()) == 0)
      return static_cast<LONG>(i - 1);
  }
  return -1;
}
