// CqemGeneralNames: reading, text and the issuer-name match of a GeneralNames list.
#include "core/cert/general_names.h"

#include "core/cert/internal/cert_text.h"
#include "core/der/der_cursor.h"
#include "core/ident/data_files.h"
#include "platform/os/profile.h"

#include <memory>
#include <new>
#include <string>

namespace {

// The alias of a Name DER from the CA list file, empty when there is none.
CqemString IssuerAlias(const CqemString& name) {
  CqemString alias;
  if (name.IsEmpty()) return alias;
  CqemDataFiles& files = CqemGetDataFiles();
  CqemString path;
  if (files.GetLibraryFolder(path) != QEM_S_OK) return alias;
  const BYTE last = path.GetLength() ? path.GetData()[path.GetLength() - 1] : 0;
  if (last != '/' && last != '\\') path.AppendChar('/');
  path.Append("Data/qemCertCRL.ini");
  if (!files.MayRead(path)) return alias;

  std::string section;
  qem::cert::AppendHexPairs(section, name.GetData(), name.GetLength());
  for (DWORD size = 1024; size <= 0x1000000; size *= 2) {
    std::string value(size, '\0');
    const DWORD n = GetPrivateProfileStringA(section.c_str(), "Issuer2Hex", "", value.data(),
                                             size, path.GetText());
    if (n == size - 1) continue;  // filled to the brim: the value may have been cut
    value.resize(n);
    if (n) (void)alias.FromHex(2, value.c_str());
    break;
  }
  return alias;
}

}  // namespace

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
  if (cursor) outer = *cursor;
  else if (outer.ReadNext(source) <= 0) return 0;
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
      if (static_cast<LONG>(rc) > 0) Add(std::move(name));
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
    if (static_cast<LONG>(GetAt(i)->GetText(part, flags)) <= 0) continue;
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
    try {
      alias = IssuerAlias(name);
    } catch (const std::bad_alloc&) {
      alias.Free();  // the name alone still counts
    }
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
