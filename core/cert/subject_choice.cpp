// CqemSubjectChoice: reading and text of a subject name or holder.
#include "core/cert/subject_choice.h"

#include "core/base/der_cursor.h"

// Reads a subject or holder that can take three forms, chosen by the tag of its first element.
// ReadDer passes the element to the matching member and records the form in m_lKind, by which the
// text and value methods then select the member. Members not chosen are not cleared, so their
// content counts only when m_lKind names them.
DWORD CqemSubjectChoice::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  m_lKind = kNone;
  if (source.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  CqemDerCursor c;
  if (cursor) c.SetToElement(*cursor);
  DWORD rc;
  switch (c.ReadNext(source)) {
    case 0x30:
      // This reader gets the caller's cursor because it steps to the first element itself; the
      // other two get c, which already stands on the tagged element.
      rc = m_directoryName.ReadDer(source, cursor);
      m_lKind = kDirectoryName;
      break;
    case 0xA0:
      rc = m_baseCertificateId.ReadContent(source, &c);
      m_lKind = kBaseCertificateId;
      break;
    case 0xA1:
      rc = m_entityName.ReadItems(source, &c);
      m_lKind = kEntityName;
      break;
    default:
      // m_lKind is still kNone from the start of the method, so an unknown tag needs no reset.
      return 0;
  }
  if (!CqemSucceeded(rc)) m_lKind = kNone;
  return rc;
}

DWORD CqemSubjectChoice::GetText(CqemString& out, DWORD flags) const noexcept {
  switch (m_lKind) {
    case kDirectoryName:
      return m_directoryName.GetText(out, flags);
    case kBaseCertificateId:
      return m_baseCertificateId.GetText(out, flags);
    case kEntityName:
      return m_entityName.GetText(out, flags);
    default:
      return 0;
  }
}

DWORD CqemSubjectChoice::GetNthValue(LONG id, CqemString& out, WORD n) const noexcept {
  if (m_lKind == kDirectoryName) return m_directoryName.GetNthValue(id, out, n);
  // Emptied here too, because CqemName::GetNthValue empties out first; the caller finds no old
  // text for any kind.
  out.Free();
  return 0;
}
