// CqemIssuerSerial: reading and text of issuer names plus serial number.
#include "core/cert/issuer_serial.h"

#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"
#include "core/cert/der_value_text.h"

#include <new>
#include <string>

void CqemIssuerSerial::Clear() noexcept {
  m_der.Free();
  m_issuer.DeleteAll();
  m_issuerUid.Free();
  m_serial = CqemDerInteger();
  m_bSerialRead = false;
}

DWORD CqemIssuerSerial::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  Clear();
  CqemDerCursor c;
  if (cursor) c.SetToElement(*cursor);
  if (c.ReadNext(source) != 0x30) return 0;
  return ReadContent(source, &c);
}

DWORD CqemIssuerSerial::ReadContent(const CqemString& source,
                                    const CqemDerCursor* cursor) noexcept {
  Clear();
  CqemDerCursor c;
  if (cursor) {
    c.SetToElement(*cursor);
    if (m_der.AssignContent(source, cursor) != 1) return QEM_E_MEMORY;
  } else if (m_der.SetBytes(source.GetData(), source.GetLength()) != 1) {
    return QEM_E_MEMORY;
  }
  if (c.ReadNext(source) != 0x30) return 0;
  (void)m_issuer.ReadItems(source, &c);
  if (m_issuer.GetCount() == 0) return 0;
  if (c.ReadNext(source) != 0x02) return 0;
  const DWORD rc = m_serial.SetFromContent(source, &c);
  if (rc != QEM_S_OK) return rc;
  m_bSerialRead = true;
  if (c.ReadNext(source) == 0x03) {
    CqemString uid;
    uid.SetViewOfTlv(source, &c);
    (void)CqemSetDerText(m_issuerUid, uid);
  }
  return QEM_S_OK;
}

DWORD CqemIssuerSerial::GetText(CqemString& out, DWORD flags) const noexcept {
  CqemString text;
  const bool names = m_issuer.GetText(text, flags) == QEM_S_OK;
  if (!m_bSerialRead) {
    out.MoveFrom(text);
    return names ? QEM_S_OK : 0;
  }
  try {
    std::string serial;
    const std::string_view names = qem::cert::View(text);
    if (!names.empty() && !qem::cert::EndsWithCrLf(names)) serial = qem::cert::kCrLf;
    CqemString label;
    qem::cert::LanguageText(411, label);
    serial.append(qem::cert::View(label)).append(" = 0x");
    qem::cert::AppendIntegerHex(serial, m_serial);
    if (text.AppendBytes(serial.data(), static_cast<DWORD>(serial.size())) != 1)
      return QEM_E_MEMORY;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  out.MoveFrom(text);
  return QEM_S_OK;
}
