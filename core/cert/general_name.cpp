// CqemGeneralName: reading and the text of one GeneralName.
#include "core/cert/general_name.h"

#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/cert/der_value_text.h"

#include <new>
#include <string>

namespace {

DWORD Read(CqemGeneralName& name) {
  CqemDerCursor c;
  const LONG tag = c.ReadNext(name.m_der);
  name.m_bKind = tag > 0 && tag < 0x100 ? static_cast<BYTE>(tag) : 255;
  switch (tag) {
    case 0x81:
    case 0x82:
    case 0x86:
    case 0x87:
    case 0xA1:
    case 0xA2:
    case 0xA6:
    case 0xA7:
      return name.m_value.AssignContent(name.m_der, &c) == 1 ? QEM_S_OK : QEM_E_EXCEPTION;
    case 0xA0: {
      CqemDerCursor inner;
      inner.SetToElement(c);
      if (inner.ReadNext(name.m_der) != 0x06) return QEM_E_EXCEPTION;
      if (name.m_der.GetTlv(name.m_otherNameOid, inner) != 1) return QEM_E_EXCEPTION;
      // value [0] EXPLICIT: its content is the value element itself.
      if (inner.ReadNext(name.m_der) > 0 && name.m_value.AssignContent(name.m_der, &inner) != 1)
        return QEM_E_EXCEPTION;
      return QEM_S_OK;
    }
    case 0xA4:
      if (name.m_value.AssignContent(name.m_der, &c) != 1) return QEM_E_EXCEPTION;
      return CqemSucceeded(name.m_directoryName.ReadDer(name.m_value)) ? QEM_S_OK : QEM_E_EXCEPTION;
    case 0xA8:
    case 0x88:  // registeredID [8] IMPLICIT OBJECT IDENTIFIER, primitive as RFC 5280 encodes it
      if (name.m_der.GetTlv(name.m_otherNameOid, c) != 1) return QEM_E_EXCEPTION;
      name.m_otherNameOid.GetData()[0] = 0x06;
      return QEM_S_OK;
    case 0xA3:
    case 0xA5:
      return QEM_E_EXCEPTION;
    default:
      return 0;
  }
}

}  // namespace

DWORD CqemGeneralName::ReadDer() noexcept {
  const DWORD rc = Read(*this);
  if (rc == 0 || rc == QEM_E_EXCEPTION) m_bKind = 255;
  return rc;
}

DWORD CqemGeneralName::GetText(CqemString& out, DWORD flags) const noexcept {
  out.Free();
  // The caller asked for one kind only.
  if ((flags & kQemOnlyKind) && (m_bKind & 0x0F) != (flags & 0x0F)) return 0;
  switch (m_bKind) {
    case 0x81:
    case 0x82:
    case 0x86:
    case 0xA1:
    case 0xA2:
    case 0xA6:
    case 0xA7: {
      try {
        std::string text;
        qem::cert::AppendTextBytes(text, m_value.GetData(), m_value.GetLength());
        return qem::cert::Store(text, out);
      } catch (const std::bad_alloc&) {
        return QEM_E_MEMORY;
      }
    }
    case 0xA0: {
      const DWORD rc = CqemOidName(m_otherNameOid, 3, out);
      if (m_value.IsEmpty()) return rc;
      CqemString value;
      if (CqemSetDerText(value, m_value) == QEM_E_MEMORY || value.IsEmpty()) return rc;
      value.PrefixLines(qem::cert::kIndent);
      out.Append(qem::cert::kCrLf).AppendString(value);
      return rc;
    }
    case 0xA4:
      return m_directoryName.GetText(out, flags);
    case 0xA8:
    case 0x88:
      return CqemOidName(m_otherNameOid, 2, out);
    default:
      return QEM_E_EXCEPTION;
  }
}

bool CqemGeneralName::IsDirectoryNameEqual(const CqemName& name) const noexcept {
  return m_bKind == 0xA4 && name.IsEqual(m_directoryName);
}
