// CqemFindOid: a string list's search by OID, beside the OID codec it encodes with.
#include "core/ident/string_list_oid.h"

#include <cstring>

#include "core/base/result_codes.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_text.h"

LONG CqemFindOid(const CqemStringList& list, const char* dottedOid) noexcept {
  if (!dottedOid) return -1;
  CqemString oid;
  if (!CqemSucceeded(CqemOidFromText(CqemString(dottedOid), oid, kQemOidContentOnly))) return -1;
  // Counting down from the end makes the last match win; i stays one above the index so the
  // unsigned counter stops at 0.
  for (DWORD i = list.GetCount(); i > 0; --i) {
    CqemString* found = nullptr;
    if (list.GetAt(i - 1, &found) != QEM_S_OK || !found) continue;
    const CqemString& entry = *found;
    CqemDerCursor cursor;
    if (entry.ReadTlv(cursor) < 0) continue;
    CqemString content;
    entry.GetTlvContent(content, cursor);
    // The length test keeps memcmp inside the entry. Dotted 1.2.840 is 2A 86 48 and so also
    // matches an entry for 1.2.840.113549.
    if (content.GetLength() >= oid.GetLength() &&
        std::memcmp(content.GetData(), oid.GetData(), oid.GetLength()) == 0)
      return static_cast<LONG>(i - 1);
  }
  return -1;
}
