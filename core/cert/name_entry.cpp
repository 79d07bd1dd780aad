// CqemNameEntry: reading, text and the equality rule of one name attribute.
#include "core/cert/name_entry.h"

#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/cert/der_value_text.h"

#include <new>
#include <string>

namespace {

// The value as the PrintableString comparison sees it: runs of spaces cut to one, ASCII
// letters lowered (the "C" locale's tolower).
std::string Normalised(const CqemString& value) {
  std::string out;
  const BYTE* p = value.GetData();
  const DWORD n = value.GetLength();
  for (DWORD i = 0; i < n; ++i) {
    // Skips a space that is followed by another, so the last one of a run stays: "A   B" becomes
    // "a b".
    if (p[i] == ' ' && i + 1 < n && p[i + 1] == ' ') continue;
    const BYTE b = p[i];
    out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
  }
  return out;
}

}  // namespace

DWORD CqemNameEntry::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  CqemDerCursor outer;
  // The cursor must already stand on the attribute SEQUENCE, as in CqemName::ReadDer's inner loop;
  // CqemName's own cursor stands on the enclosing element instead.
  if (cursor) {
    outer = *cursor;
  } else if (outer.ReadNext(source) <= 0) {
    return 0;
  }
  CqemDerCursor c;
  c.SetToElement(outer);
  if (c.ReadNext(source) != 0x06) return 0;
  CqemString oid;
  if (source.GetTlv(oid, c) != 1) return QEM_E_MEMORY;
  CqemString value;
  // A missing value is no error: the entry is kept with an empty m_value.
  if (c.ReadNext(source) > 0 && source.GetTlv(value, c) != 1) return QEM_E_MEMORY;
  // The members change only after both copies succeeded. The id is looked up from m_oid, so that
  // line must follow the move.
  m_oid.MoveFrom(oid);
  m_value.MoveFrom(value);
  m_lAttributeId = CqemOidToId(m_oid);
  return QEM_S_OK;
}

DWORD CqemNameEntry::GetText(CqemString& out) const noexcept {
  CqemString name;
  CqemString value;
  (void)CqemOidName(m_oid, kQemNameShort, name);
  // Only lack of memory stops here; after other failures the line is still written with whatever
  // text value holds.
  if (CqemSetDerText(value, m_value) == QEM_E_MEMORY) return QEM_E_MEMORY;
  name.Append(" = ").AppendString(value);
  out.MoveFrom(name);
  return QEM_S_OK;
}

bool CqemNameEntry::IsEqual(const CqemNameEntry& other) const noexcept {
  if (m_oid.IsEqual(other.m_oid) != QEM_S_OK) return false;
  if (m_value.GetLength() && m_value.GetData()[0] == 0x13) {
    // Building the strings can throw, and an exception leaving a noexcept method would end the
    // program; without memory the entries count as different.
    try {
      return Normalised(m_value) == Normalised(other.m_value);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return m_value.IsEqual(other.m_value) == QEM_S_OK;
}
