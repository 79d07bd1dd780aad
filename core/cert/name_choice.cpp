// CqemNameChoice: reading, text and the Name DER of a name given in either form.
#include "core/cert/name_choice.h"

#include "core/base/der_cursor.h"

// Decides which of two name forms an element holds and passes the work to the matching member.
// ReadDer looks one level into the SEQUENCE, lets the chosen reader start again from the same
// source and cursor, and records the choice in m_bKind. The other methods go by m_bKind alone. The
// member not chosen is not cleared and may still hold an earlier name, so check m_bKind before
// using either one directly.
DWORD CqemNameChoice::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  m_bKind = kNone;
  if (source.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  CqemDerCursor c;
  if (cursor) c.SetToElement(*cursor);
  if (c.ReadNext(source) != 0x30) return QEM_E_INVALID_PARAMETER;
  CqemDerCursor first;
  first.SetToElement(c);
  DWORD rc;
  // Only a SET selects the directory name; an empty SEQUENCE has no first element and goes to the
  // GeneralNames reader.
  if (first.ReadNext(source) == 0x31) {
    rc = m_directoryName.ReadDer(source, cursor);
    m_bKind = kDirectoryName;
  } else {
    rc = m_generalNames.ReadDer(source, cursor);
    m_bKind = kGeneralNames;
  }
  // The kind was set before the result was known, so a failed read has to take it back.
  if (!CqemSucceeded(rc)) m_bKind = kNone;
  return rc;
}

DWORD CqemNameChoice::GetText(CqemString& out, DWORD flags) const noexcept {
  if (m_bKind == kDirectoryName) return m_directoryName.GetText(out, flags);
  if (m_bKind == kGeneralNames) return m_generalNames.GetText(out, flags);
  return 0;
}

DWORD CqemNameChoice::GetNthValue(LONG id, CqemString& out, WORD n) const noexcept {
  if (m_bKind == kDirectoryName) return m_directoryName.GetNthValue(id, out, n);
  out.Free();
  return 0;
}

DWORD CqemNameChoice::GetDirectoryNameDer(CqemString& out) const noexcept {
  const CqemString* der = nullptr;
  if (m_bKind == kDirectoryName) {
    der = &m_directoryName.m_der;
  } else if (m_bKind == kGeneralNames && m_generalNames.GetCount() == 1 &&
             m_generalNames.GetAt(0)->m_bKind == 0xA4) {
    der = &m_generalNames.GetAt(0)->m_value;
  }
  if (!der) return 0;
  if (out.SetBytes(der->GetData(), der->GetLength()) != 1) return QEM_E_MEMORY;
  return QEM_S_OK;
}
