// CqemPolicyList: reading the policies of a certificate.
#include "core/cert/policy_list.h"

#include "core/base/der_cursor.h"

#include <new>

// Adds one item to the list for each SEQUENCE found inside the policies element. It does not empty
// the list first, so a second read appends to the items of the first.
DWORD CqemPolicyList::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  if (source.IsEmpty()) return 0;
  CqemDerCursor list;
  if (cursor) list.SetToElement(*cursor);
  if (list.ReadNext(source) != 0x30) return 0;
  CqemDerCursor c;
  c.SetToElement(list);
  for (LONG tag = c.ReadNext(source); tag > 0; tag = c.ReadNext(source)) {
    // Elements of another type are passed over without ending the walk.
    if (tag != 0x30) continue;
    try {
      (void)AddNew().ReadDer(source, &c);
    } catch (const std::bad_alloc&) {
      // Items added before memory ran out stay in the list.
      return QEM_E_MEMORY;
    }
  }
  return QEM_S_OK;
}
