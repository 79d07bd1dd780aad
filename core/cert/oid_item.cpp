// CqemOidItem: reading an OID-headed record and the text of a QC statement.
#include "core/cert/oid_item.h"

#include "core/cert/internal/cert_text.h"
#include "core/cert/monetary_value.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/cert/der_value_text.h"

namespace {}  // namespace

// Takes the OID and the element after it into locals first and moves them into the members at the
// end, so a failed read leaves the item as it was. A cursor must stand on the record itself, not
// on the list around it.
DWORD CqemOidItem::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  CqemDerCursor outer;
  if (cursor)
    outer = *cursor;
  else if (outer.ReadNext(source) <= 0)
    return 0;
  CqemDerCursor c;
  c.SetToElement(outer);
  if (c.ReadNext(source) != 0x06) return 0;
  CqemString oid;
  CqemString info;
  if (source.GetTlv(oid, c) != 1) return QEM_E_MEMORY;
  // An OID with nothing after it is valid and leaves info empty, which GetQcText treats as a
  // statement without information.
  if (c.ReadNext(source) > 0 && source.GetTlv(info, c) != 1) return QEM_E_MEMORY;
  m_oid.MoveFrom(oid);
  m_info.MoveFrom(info);
  m_lId = CqemOidToId(m_oid);
  return QEM_S_OK;
}

DWORD CqemOidItem::GetQcText(CqemString& out, DWORD mode) const noexcept {
  CqemString name;
  (void)CqemOidName(m_oid, 3, name);
  // Without information the mode does not matter: even mode 1 gives the name.
  if (m_info.IsEmpty()) {
    out.MoveFrom(name);
    return QEM_S_OK;
  }
  CqemString info;
  // Starting from 0 sends every other statement to the general conversion below, and also a limit
  // value that could not be read or written as an amount.
  DWORD rc = 0;
  if (m_lId == kQemIdQcLimitValue) {
    CqemMonetaryValue value;
    if (value.ReadDer(m_info) == QEM_S_OK) rc = value.GetText(info);
  }
  if (rc != QEM_S_OK) rc = CqemSetDerText(info, m_info);
  if (rc == QEM_E_MEMORY) return rc;
  if (mode == 1) {
    out.MoveFrom(info);
    return QEM_S_OK;
  }
  // Indented before joining, so that only the information lines move and the name stays at the
  // left margin.
  info.PrefixLines(qem::cert::kIndent);
  name.Append(qem::cert::kCrLf).AppendString(info);
  out.MoveFrom(name);
  return QEM_S_OK;
}
