// CqemQcStatementList: reading and text of a certificate's QC statements.
#include "core/cert/qc_statement_list.h"

#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"

#include <memory>
#include <new>

// Keeps the readable QC statements of a certificate and joins their texts. ReadDer empties the
// list, then builds each statement outside it and adds it only when its bytes and its OID could be
// read. GetText later asks each kept statement for its text in list order. A return of 0 from
// ReadDer covers both a wrong outer element and a list in which no statement was usable.
DWORD CqemQcStatementList::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  DeleteAll();
  CqemDerCursor list;
  if (cursor) list.SetToElement(*cursor);
  if (list.ReadNext(source) != 0x30) return 0;
  CqemDerCursor c;
  c.SetToElement(list);
  for (LONG tag = c.ReadNext(source); tag > 0; tag = c.ReadNext(source)) {
    if (tag != 0x30) continue;
    try {
      auto statement = std::make_unique<CqemQcStatement>();
      // The cursor stands on the statement, so this takes the whole element; ReadDer then looks
      // inside the same one.
      if (source.GetTlv(statement->m_der, c) != 1) continue;
      if (statement->ReadDer(source, &c) != QEM_S_OK) continue;
#ifdef QEM_CONNECTOR_BUILD
      // Such a statement stays in the list, but GetQcText then gives only its name; m_der still
      // holds the full element.
      if (statement->m_info.GetLength() && statement->m_info.GetData()[0] != 0x30)
        statement->m_info.Free();
#endif
      Add(std::move(statement));
    } catch (const std::bad_alloc&) {
      // A statement that cannot be kept is dropped.
    }
  }
  return GetCount() ? QEM_S_OK : 0;
}

DWORD CqemQcStatementList::GetText(CqemString& out, DWORD mode) const noexcept {
  bool any = false;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemString text;
    // A statement without text is left out together with its line break, and the others still
    // follow.
    if (GetAt(i)->GetQcText(text, mode) != QEM_S_OK) continue;
    // The test is on out, not on i, so text the caller already had there is also separated. Two
    // statements in an empty out give "A", CR LF, "B" with no line break at the end.
    if (out.GetLength()) out.Append(qem::cert::kCrLf);
    out.AppendString(text);
    any = true;
  }
  return any ? QEM_S_OK : 0;
}
