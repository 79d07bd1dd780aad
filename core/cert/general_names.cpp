// CqemGeneralNames: reading, text and the issuer-name match of a GeneralNames list.
#include "core/cert/general_names.h"

#include "core/cert/ca_list_file.h"
#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"

#include <memory>
#include <new>

DWORD CqemGeneralNames::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  DeleteAll();
  CqemDerCursor c;
  if (cursor) c.SetToElement(*cursor);
  if (c.ReadNext(source) != 0x30) return 0;
  return ReadItems(source, &c);
}

DWORD CqemGeneralNames::ReadItems(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  DeleteAll();
  CqemDerCursor outer;
  if (cursor)
    outer = *cursor;
  else if (outer.ReadNext(source) <= 0)
    return 0;
  CqemDerCursor c;
  c.SetToElement(outer);
  DWORD rc = 0;
  for (LONG tag = c.ReadNext(source); tag > 0; tag = c.ReadNext(source)) {
    try {
      auto name = std::make_unique<CqemGeneralName>();
      if (source.GetTlv(name->m_der, c) != 1) {
        rc = QEM_E_MEMORY;
        continue;
      }
      rc = name->ReadDer();
      if (CqemSucceeded(rc)) Add(std::move(name));
    } catch (const std::bad_alloc&) {
      rc = QEM_E_MEMORY;
    }
  }
  return rc;
}

DWORD CqemGeneralNames::GetText(CqemString& out, DWORD flags) const noexcept {
  CqemString text;
  bool any = false;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemString part;
    if (!CqemSucceeded(GetAt(i)->GetText(part, flags))) continue;
    any = true;
    const DWORD n = text.GetLength();
    if (n && !(n >= 2 && text.GetData()[n - 2] == '\r' && text.GetData()[n - 1] == '\n'))
      text.Append(qem::cert::kCrLf);
    text.AppendString(part);
  }
  out.MoveFrom(text);
  return any ? QEM_S_OK : 0;
}

DWORD CqemGeneralNames::Contains(const CqemString& name, DWORD flags) const noexcept {
  const bool byIssuer = (flags & kQemMatchIssuerAlias) != 0;
  CqemString alias;
  if (byIssuer) {
    (void)CqemReadIssuerAlias(name, alias);  // without one the name alone counts
  }
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemGeneralName& entry = *GetAt(i);
    if (!byIssuer) {
      if (entry.m_der.IsEqual(name) == QEM_S_OK) return 1;
      continue;
    }
    CqemDerCursor c;
    if (c.ReadNext(entry.m_der) <= 0) continue;
    CqemString content;
    content.SetViewOfContent(entry.m_der, &c);
    if (content.IsEqual(name) == QEM_S_OK) return 1;
    if (alias.GetLength() && content.IsEqual(alias) == QEM_S_OK) return 1;
  }
  return 0;
}
