// CqemEssSigningCertificate, CqemEssCertIdList, CqemEssCertId: reading and showing the ESS
// signing-certificate value (RFC 2634, RFC 5035).
#include "core/cms/ess_signing_certificate.h"

#include <new>

#include "core/base/result_codes.h"
#include "core/cert/general_names.h"
#include "core/base/der_cursor.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/cert/der_value_text.h"

namespace {

// Parses a signing-certificate attribute value into certificate identifiers and policies, and
// turns both into display text. The attribute parser picks the default hash algorithm, then hands
// the identifiers to the list, which parses each one and keeps those that succeed. Identifiers
// hold views rather than copies, so the value must stay unchanged while they are in use. Labels
// come from the language texts by number, with the German wording as fallback.
CqemString Text(DWORD number, const char* german) {
  CqemString out;
  if (CqemGetLanguageTexts().FindText(number, out) == QEM_S_OK && !out.IsEmpty()) return out;
  return CqemString(german);
}

// The content octets of an element as upper-case hex pairs.
CqemString ContentHex(const CqemString& element) {
  CqemDerCursor c;
  CqemString hex;
  if (element.ReadTlv(c) > 0) (void)element.ToHex(2, hex, &c);
  return hex;
}

}  // namespace

DWORD CqemEssCertId::Parse() noexcept {
  CqemDerCursor c;
  if (der.ReadTlv(c) != 0x30) return QEM_E_EXCEPTION;
  LONG tag = der.ReadTlvInside(c);
  if (tag == 0x30) {
    CqemDerCursor algorithm;
    // A second cursor goes inside the AlgorithmIdentifier, so c stays on it and its next read
    // gives the hash that follows.
    algorithm.SetToElement(c);
    if (der.ReadTlv(algorithm) != 0x06) return QEM_E_EXCEPTION;
    CqemString oid;
    if (oid.SetViewOfTlv(der, &algorithm) != 1) return QEM_E_MEMORY;
    hashAlgorithmId = CqemOidToId(oid);
    tag = der.ReadTlv(c);  // a NULL parameter sits inside the AlgorithmIdentifier
  }
  if (tag != 0x04) return QEM_E_EXCEPTION;
  (void)certHash.SetViewOfTlv(der, &c);
  // issuerSerial is optional: without it the identifier is complete with the hash alone.
  if (der.ReadTlv(c) != 0x30) return QEM_S_OK;

  CqemDerCursor serial;
  serial.SetToElement(c);
  if (der.ReadTlv(serial) != 0x30) return QEM_E_EXCEPTION;
  (void)issuer.SetViewOfTlv(der, &serial);
  CqemDerCursor inner;
  // A Name starts with a SET (0x31), whereas GeneralNames start with a context tag, so the first
  // inner tag tells them apart.
  if (issuer.ReadTlv(inner) == 0x30 && issuer.ReadTlvInside(inner) == 0x31) {
    // A Name written where GeneralNames belong: wrapped as the one directoryName it means.
    CqemString choice;
    CqemString names;
    // A 20-byte Name element becomes 22 bytes under the [4] tag and 24 bytes under the outer
    // SEQUENCE.
    if (issuer.WrapTlv(0xA4, choice) != 1 || choice.WrapTlv(0x30, names) != 1) return QEM_E_MEMORY;
    // From here issuer owns its bytes instead of viewing der; the serial cursor still walks der
    // and is not affected.
    issuer.MoveFrom(names);
  }
  if (der.ReadTlv(serial) != 0x02) return QEM_E_EXCEPTION;
  (void)serialNumber.SetViewOfTlv(der, &serial);
  return QEM_S_OK;
}

DWORD CqemEssCertId::GetText(CqemString& out, DWORD textForm) const noexcept {
  out.Free();
  if (certHash.IsEmpty()) return 0;
  CqemString label = Text(5453, "%1 Hashwert des Zertifikats");
  CqemString name;
  (void)CqemIdentifierText(hashAlgorithmId, 5, name);
  label.Replace("%1", name.GetText());
  out.AppendString(label).Append("\r\n   ").AppendString(ContentHex(certHash)).Append("\r\n");

  if (!issuer.IsEmpty()) {
    CqemGeneralNames names;
    CqemString namesText;
    // An issuer that cannot be shown is left out, and the serial number is still tried.
    if (names.ReadDer(issuer) == QEM_S_OK && names.GetText(namesText, textForm) == QEM_S_OK) {
      (void)namesText.PrefixLines("   ");
      out.AppendString(Text(410, "Herausgeber")).Append("\r\n").AppendString(namesText);
    }
    CqemDerCursor c;
    if (serialNumber.ReadTlv(c) == 0x02)
      out.AppendString(Text(411, "Seriennummer"))
          .Append("\r\n   ")
          .AppendString(ContentHex(serialNumber))
          .Append("\r\n");
  }
  return QEM_S_OK;
}

DWORD CqemEssCertIdList::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  DeleteAll();
  CqemDerCursor c;
  if (cursor) c.SetToElement(*cursor);
  LONG tag = c.ReadNext(source);
  if (tag != 0x30) return 0;
  for (; tag == 0x30; tag = c.ReadNext(source)) {
    try {
      auto id = std::make_unique<CqemEssCertId>();
      // Set before Parse, which replaces it only when the identifier names its own algorithm.
      id->hashAlgorithmId = defaultHashAlgorithmId;
      (void)id->der.SetViewOfTlv(source, &c);
      // A failed identifier is dropped and the loop goes on, so the result is 0 when none of them
      // parses.
      if (id->Parse() == QEM_S_OK) Add(std::move(id));
    } catch (const std::bad_alloc&) {
      // The method is noexcept, so an allocation failure must become a status here; identifiers
      // added earlier stay in the list.
      return QEM_E_MEMORY;
    }
  }
  return GetCount() > 0 ? QEM_S_OK : 0;
}

DWORD CqemEssCertIdList::GetText(CqemString& out, DWORD textForm) const noexcept {
  DWORD result = 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemString text;
    if (GetAt(i)->GetText(text, textForm) != QEM_S_OK) continue;
    // result doubles as the mark that an earlier identifier gave text, so skipped ones leave no
    // stray blank line.
    if (result == QEM_S_OK) out.Append("\r\n");
    out.AppendString(text);
    result = QEM_S_OK;
  }
  return result;
}

DWORD CqemEssSigningCertificate::Parse() noexcept {
  certIds.DeleteAll();
  policies.DeleteAll();
  // Must come before any identifier is read, since each one copies this default when it is
  // created.
  certIds.defaultHashAlgorithmId = id == kSigningCertificate ? kQemIdSha1 : kQemIdSha256;
  CqemDerCursor outer;
  if (value.ReadTlv(outer) != 0x30) return QEM_E_EXCEPTION;
  CqemDerCursor c;
  c.SetToElement(outer);
  const LONG first = c.ReadNext(value);
  if (first == 0x04) {
    // The value is itself one identifier, hash first.
    try {
      auto one = std::make_unique<CqemEssCertId>();
      one->hashAlgorithmId = certIds.defaultHashAlgorithmId;
      (void)one->der.SetViewOfTlv(value, &outer);
      if (one->Parse() == QEM_S_OK) certIds.Add(std::move(one));
    } catch (const std::bad_alloc&) {
      return QEM_E_MEMORY;
    }
    // The identifier was parsed through its own cursor, so c still stands on the hash;
    // issuerSerial is required in this form, though Parse alone would accept its absence.
    if (c.ReadNext(value) != 0x30) return QEM_E_EXCEPTION;
    return QEM_S_OK;
  }
  if (first != 0x30) return QEM_E_EXCEPTION;
  (void)certIds.ReadDer(value, &c);
  // The list walked the identifiers with its own cursor, so this read moves c from their SEQUENCE
  // to the optional policies.
  if (c.ReadNext(value) == 0x30) {
    if (value.GetTlv(policiesDer, c) != 1) return QEM_E_MEMORY;
    (void)policies.ReadDer(policiesDer);
  }
  return QEM_S_OK;
}

DWORD CqemEssSigningCertificate::GetText(CqemString& out, DWORD textForm) const noexcept {
  const DWORD result = certIds.GetText(out, textForm);
  // Without policies the identifiers alone decide the result; with policies it is QEM_S_OK even if
  // none of them gives text.
  if (policies.GetCount() == 0) return result;
  CqemString text;
  for (DWORD i = 0; i < policies.GetCount(); ++i) {
    const CqemOidItem* item = policies.GetAt(i);
    CqemString one;
    CqemString der = item->m_oid;
    der.AppendString(item->m_info);
    if (CqemSetDerText(one, der) != 1) continue;
    if (!text.IsEmpty()) text.Append("\r\n");
    text.AppendString(one);
  }
  if (!out.IsEmpty() && !text.IsEmpty()) out.Append("\r\n");
  out.AppendString(text);
  return QEM_S_OK;
}
