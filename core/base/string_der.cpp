// The DER members of CqemString: element reading, copies and views, and wrapping.
#include "core/base/byte_string.h"

#include "core/base/der_cursor.h"
#include "core/base/der_length.h"
#include "core/base/internal/der_range.h"
#include "core/base/internal/tlv_reader.h"

#include <cstring>

using qem::der::ElementRange;

LONG CqemString::ReadTlv(CqemDerCursor& cursor) const noexcept {
  return qem::der::ReadTlv(m_pData, m_dwLength, cursor, true);
}

LONG CqemString::ReadTlvInside(CqemDerCursor& cursor) const noexcept {
  cursor.m_dwPosition = cursor.m_dwContentOffset;
  return ReadTlv(cursor);
}

// Copies a range of this string into out; out may be this string.
static DWORD CopyRange(const CqemString& from, qem::der::Range r, CqemString& out) noexcept {
  if (&out != &from) return out.SetBytes(from.GetData() + r.offset, r.length);
  CqemString copy;
  const DWORD rc = copy.SetBytes(from.GetData() + r.offset, r.length);
  if (rc == 1) out.MoveFrom(copy);
  return rc;
}

DWORD CqemString::GetTlvContent(CqemString& out, const CqemDerCursor& cursor,
                                BOOL skip) const noexcept {
  if (skip) return 0;
  return CopyRange(*this, ElementRange(cursor, m_dwLength, false), out);
}

DWORD CqemString::GetTlv(CqemString& out, const CqemDerCursor& cursor, BOOL skip) const noexcept {
  if (skip) return 0;
  return CopyRange(*this, ElementRange(cursor, m_dwLength, true), out);
}

DWORD CqemString::SetViewOfContent(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  if (&source == this) return 1;
  if (!cursor) return SetView(source.m_pData, source.m_dwLength);
  const auto r = ElementRange(*cursor, source.m_dwLength, false);
  return SetView(source.m_pData + r.offset, r.length);
}

DWORD CqemString::SetViewOfTlv(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  if (&source == this) return 1;
  if (!cursor) return SetView(source.m_pData, source.m_dwLength);
  const auto r = ElementRange(*cursor, source.m_dwLength, true);
  return SetView(source.m_pData + r.offset, r.length);
}

int CqemString::IsConstructedTag(LONG tag) noexcept {
  return tag == 0x30 || tag == 0x31 || (tag >= 0xA0 && tag <= 0xA6) ? 1 : 0;
}

DWORD CqemString::GetDerLength(CqemDerLength& out) const noexcept {
  out.m_dwLow = m_dwLength;
  out.m_dwHigh = 0;
  return 1;
}

DWORD CqemString::WrapTlv(BYTE tag, CqemString& out) const noexcept {
  // X.690 8.6.2: a BIT STRING's content starts with the count of unused bits (0 here).
  const DWORD extra = tag == 3 ? 1 : 0;
  CqemDerLength length;
  length.SetValue(ULONGLONG(m_dwLength) + extra);
  CqemString encodedLength;
  DWORD rc = length.Encode(encodedLength);
  if (rc != 1) return rc;
  const ULONGLONG total = 1 + ULONGLONG(encodedLength.GetLength()) + extra + m_dwLength;
  if (total > 0xFFFFFFFE) return QEM_E_MEMORY;

  CqemString element;
  rc = element.Allocate(static_cast<DWORD>(total));
  if (rc != 1) return rc;
  BYTE* p = element.GetData();
  *p++ = tag;
  std::memcpy(p, encodedLength.GetData(), encodedLength.GetLength());
  p += encodedLength.GetLength();
  if (extra) *p++ = 0;
  if (m_dwLength != 0) std::memcpy(p, m_pData, m_dwLength);
  out.MoveFrom(element);
  return rc;
}
