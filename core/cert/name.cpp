// CqemName: reading, text, equality, writing and attribute values of a distinguished name.
#include "core/cert/name.h"

#include "core/base/der_cursor.h"
#include "core/cert/der_value_text.h"

#include <memory>
#include <new>
#include "core/der/der_tags.h"

// Reads a distinguished name into a flat list of attributes and answers later questions from that
// list. ReadDer walks three nested levels (SEQUENCE, SET, SEQUENCE) with one cursor per level and
// fills m_entries; the original bytes go to m_der. Text, comparison, value lookup and writing go
// through m_entries in order and do not look at m_der. An entry changed after reading therefore
// shows in WriteDer's output, but not in m_der.
DWORD CqemName::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  // Emptied before any check, so a failed read never leaves the attributes of an earlier name
  // behind.
  m_entries.DeleteAll();
  CqemDerCursor name;
  if (cursor) name.SetToElement(*cursor);
  if (name.ReadNext(source) != kTagSequence) return 0;
  CqemString element;
  if (source.GetTlv(element, name) != 1) return QEM_E_MEMORY;

  CqemDerCursor rdn;
  rdn.SetToElement(name);
  for (LONG tag = rdn.ReadNext(source); tag == kTagSet; tag = rdn.ReadNext(source)) {
    CqemDerCursor attribute;
    attribute.SetToElement(rdn);
    // An element that is not a SEQUENCE ends only this SET; the outer loop then goes on with the
    // next one.
    for (LONG inner = attribute.ReadNext(source); inner == kTagSequence;
         inner = attribute.ReadNext(source)) {
      try {
        auto entry = std::make_unique<CqemNameEntry>();
        // The list takes ownership only after a successful read; otherwise the unique_ptr frees
        // the entry at the end of the block.
        if (entry->ReadDer(source, &attribute) == QEM_S_OK) m_entries.Add(std::move(entry));
      } catch (const std::bad_alloc&) {
        // An entry that cannot be kept is skipped; the others still are.
      }
    }
  }
  m_der.MoveFrom(element);
  return 1;
}

DWORD CqemName::GetText(CqemString& out, DWORD /*flags*/) const noexcept {
  CqemString text;
  for (DWORD i = 0; i < m_entries.GetCount(); ++i) {
    CqemString line;
    if (!CqemSucceeded(m_entries.GetAt(i)->GetText(line))) continue;
    if ((line.GetLength() && text.AppendBytes(line.GetData(), line.GetLength()) != 1) ||
        text.AppendBytes("\r\n", 2) != 1)
      return QEM_E_MEMORY;
  }
  // out is replaced only once the whole text is built, so it keeps its old content when memory
  // runs out.
  out.MoveFrom(text);
  return 1;
}

bool CqemName::IsEqual(const CqemName& other) const noexcept {
  if (m_entries.GetCount() != other.m_entries.GetCount()) return false;
  // Position counts: the same attributes in another order make the names unequal.
  for (DWORD i = 0; i < m_entries.GetCount(); ++i)
    if (!m_entries.GetAt(i)->IsEqual(*other.m_entries.GetAt(i))) return false;
  return true;
}

DWORD CqemName::GetNthValue(LONG id, CqemString& out, WORD n) const noexcept {
  out.Free();
  DWORD count = 0;
  for (DWORD i = 0; i < m_entries.GetCount(); ++i) {
    const CqemNameEntry& entry = *m_entries.GetAt(i);
    if (entry.m_lAttributeId != id) continue;
    // With three matching entries and n = 1, the first match raises count to 1 and the second
    // returns 2; n = 5 finds nothing and returns 3. A result greater than n therefore means that
    // the value was found.
    if (count == n) {
      (void)CqemSetDerText(out, entry.m_value);
      return DWORD(n) + 1;
    }
    ++count;
  }
  return count;
}

DWORD CqemName::WriteDer(CqemString& out) const noexcept {
  CqemString rdns;
  for (DWORD i = 0; i < m_entries.GetCount(); ++i) {
    const CqemNameEntry& entry = *m_entries.GetAt(i);
    CqemString attribute;
    // Both members are complete elements with tag and length, so joining them already gives the
    // content of the attribute SEQUENCE.
    if (attribute.SetBytes(entry.m_oid.GetData(), entry.m_oid.GetLength()) != 1 ||
        (entry.m_value.GetLength() &&
         attribute.AppendBytes(entry.m_value.GetData(), entry.m_value.GetLength()) != 1))
      return QEM_E_MEMORY;
    // The buffer is wrapped in place, inner level first: 9 bytes of type and value become 30 09
    // ... (11 bytes), then 31 0B ... (13 bytes).
    DWORD rc = attribute.WrapTlv(kTagSequence, attribute);
    if (rc == 1) rc = attribute.WrapTlv(kTagSet, attribute);
    if (rc != 1) return rc;
    if (rdns.AppendBytes(attribute.GetData(), attribute.GetLength()) != 1) return QEM_E_MEMORY;
  }
  return rdns.WrapTlv(kTagSequence, out);
}
