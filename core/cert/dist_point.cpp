// CqemDistPoint: reading and text of one CRL distribution point.
#include "core/cert/dist_point.h"

#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"

#include <new>
#include <string>

// Splits one DistributionPoint into its optional parts and later joins their texts. Reading
// empties the derived members first, so a failed or repeated read leaves nothing from an earlier
// value. The text is built from those members and not from m_der, so the point has to be read
// before its text is asked for.
DWORD CqemDistPoint::ReadDer() noexcept {
  m_pointName.Free();
  m_reasons.Free();
  m_issuerDer.Free();
  m_issuerNames.DeleteAll();
  if (m_der.IsEmpty()) return 0;
  CqemDerCursor point;
  if (point.ReadNext(m_der) != 0x30) return 0;
  CqemDerCursor c;
  c.SetToElement(point);
  LONG tag = c.ReadNext(m_der);
  if (tag == 0xA0) {
    if (m_pointName.AssignContent(m_der, &c) != 1) return QEM_E_MEMORY;
    tag = c.ReadNext(m_der);
  }
  // When [0] is absent, tag still holds the first element, so the later tests look at that same
  // read. A point with just [2] fails both earlier tests with 0xA2 and is taken by the third.
  if (tag == 0xA1 || tag == 0x81) {
    if (m_reasons.AssignContent(m_der, &c) != 1) return QEM_E_MEMORY;
    tag = c.ReadNext(m_der);
  }
  if (tag == 0xA2) {
    if (m_issuerDer.AssignContent(m_der, &c) != 1) return QEM_E_MEMORY;
    (void)m_issuerNames.ReadItems(m_der, &c);
  }
  return QEM_S_OK;
}

DWORD CqemDistPoint::GetText(CqemString& out, DWORD mode) const noexcept {
  CqemString text;
  (void)m_issuerNames.GetText(text, mode);
  if (m_pointName.GetLength()) {
    CqemDerCursor c;
    const LONG tag = c.ReadNext(m_pointName);
    if (tag == 0xA0 || tag == 0xA1) {
      CqemGeneralNames names;
      CqemString namesText;
      (void)names.ReadItems(m_pointName, &c);
      if (names.GetText(namesText, mode) == QEM_S_OK && namesText.GetLength()) {
        if (text.GetLength()) text.Append(qem::cert::kCrLf);
        text.AppendString(namesText);
      }
    }
  }
  if (m_reasons.GetLength()) {
    // The reason flags as their bytes: there are no texts for their names.
    try {
      std::string reasons;
      qem::cert::AppendHexDump(reasons, m_reasons.GetData(), m_reasons.GetLength());
      if (text.GetLength()) text.Append(qem::cert::kCrLf);
      (void)text.AppendBytes(reasons.data(), static_cast<DWORD>(reasons.size()));
    } catch (const std::bad_alloc&) {
      return QEM_E_MEMORY;
    }
  }
  // The text is built apart and moved last, so running out of memory in the reasons part leaves
  // out unchanged.
  out.MoveFrom(text);
  return out.GetLength() ? QEM_S_OK : 0;
}
