// DER INTEGER and ENUMERATED values.
#include "core/der/der_integer.h"

#include "core/der/a1_cursor.h"
#include "core/base/der_cursor.h"
#include "core/base/der_length.h"
#include "core/base/internal/der_range.h"
#include "core/der/der_tags.h"

// Applies the value rule to the bytes now held in m_bytes.
static DWORD TakeValue(CqemString& bytes, DWORD& value) {
  const DWORD n = bytes.GetLength();
  if (n == 0) return 0;  // X.690 8.3.1: an INTEGER has at least one content byte
  const BYTE* p = bytes.GetData();
  // Contents 01 00 give 256 and are freed; 00 FF FF FF FF gives 0xFFFFFFFF and stays. Longer
  // contents leave value alone, so callers set it to 0 first.
  if (n <= 4 || (n == 5 && p[0] == 0)) {
    value = 0;
    for (DWORD i = n == 5 ? 1 : 0; i < n; ++i) value = (value << 8) | p[i];
    if (n <= 4) bytes.Free();
  }
  return QEM_S_OK;
}

DWORD CqemDerInteger::ReadDer(const CqemString& source, const CqemDerCursor* cursor) {
  CqemDerCursor c;
  // Works on a local cursor, so the caller's one does not move.
  if (cursor) c.SetToElement(*cursor);
  const LONG tag = source.ReadTlv(c);
  if (tag != kTagInteger && tag != kTagEnumerated) return 0;
  return SetFromContent(source, &c);
}

DWORD CqemDerInteger::SetFromContent(const CqemString& source, const CqemDerCursor* cursor) {
  m_dwValue = 0;
  DWORD rc;
  if (cursor) {
    const auto r = qem::der::ElementRange(*cursor, source.GetLength(), false);
    // When source is m_bytes itself, SetBytes would read from the buffer it is replacing. The
    // temporary copy lives until the call returns.
    rc = &source == &m_bytes ? m_bytes.SetBytes(CqemString(source).GetData() + r.offset, r.length)
                             : m_bytes.SetBytes(source.GetData() + r.offset, r.length);
  } else {
    m_bytes.Assign(source);
    rc = 1;
  }
  if (rc != 1) return rc;
  return TakeValue(m_bytes, m_dwValue);
}

DWORD CqemDerInteger::ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor) {
  if (cursor.m_lTag != kTagInteger && cursor.m_lTag != kTagEnumerated) return 0;
  m_dwValue = 0;
  const DWORD rc = cursor.GetContent(input, m_bytes);
  if (rc != QEM_S_OK) return rc;
  // A short read is refused, since the leading bytes alone would pass for a smaller number.
  if (m_bytes.GetLength() != cursor.m_dwContentLength) return QEM_E_END_OF_SOURCE;
  return TakeValue(m_bytes, m_dwValue);
}

DWORD CqemDerInteger::WriteToHandle(HANDLE file) {
  CqemString element;
  const DWORD encoded = Encode(element);
  if (encoded != 1) return encoded;
  return element.WriteToHandle(file);
}

ULONGLONG CqemDerInteger::GetEncodedLength() const {
  // Non-empty bytes take precedence over m_dwValue. Five content bytes give 5 + 1 + 1 = 7.
  if (!m_bytes.IsEmpty()) {
    CqemDerLength length;
    length.SetValue(m_bytes.GetLength());
    return ULONGLONG(m_bytes.GetLength()) + length.GetEncodedSize() + 1;
  }
  if (m_dwValue < 0x100) return 3;
  if (m_dwValue <= 0xFFFF) return 4;
  if (m_dwValue < 0x1000000) return 5;
  return 6;
}

DWORD CqemDerInteger::Encode(CqemString& out, DWORD flags) {
  const BYTE tag = (flags & 0x80000000u) ? kTagEnumerated : kTagInteger;
  // Fills m_bytes from the value, with 0 becoming the single byte 00. From then on the bytes are
  // what is encoded, so changing m_dwValue alone has no effect on later calls.
  if (m_bytes.IsEmpty()) {
    BYTE content[4];
    DWORD n = m_dwValue < 0x100 ? 1 : m_dwValue < 0x10000 ? 2 : m_dwValue < 0x1000000 ? 3 : 4;
    // Most significant byte first: 0x012C has n = 2, shift 8 gives 01 and shift 0 gives 2C.
    for (DWORD i = 0; i < n; ++i) content[i] = static_cast<BYTE>(m_dwValue >> (8 * (n - 1 - i)));
    const DWORD rc = m_bytes.SetBytes(content, n);
    if (rc != 1) return rc;
  }
  return m_bytes.WrapTlv(tag, out);
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemDerInteger::GetHex(CqemString& out) {
  if (m_bytes.IsEmpty()) {
    // The element is thrown away; Encode is called because it leaves the content in m_bytes.
    CqemString element;
    const DWORD rc = Encode(element);
    if (rc != 1) return rc;
  }
  return m_bytes.ToHex(2, out);
}
#endif
