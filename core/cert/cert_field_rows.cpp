// The row lists of the certificate detail pages: fields, further extensions and attributes.
#include <new>
#include <string>
#include <string_view>

#include "core/base/guard.h"
#include "core/base/join_lines.h"
#include "core/base/result_codes.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/cert/internal/cert_text.h"
#include "core/cert/internal/ec_curve_sizes.h"
#include "core/cert/monetary_value.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/cert/der_value_text.h"

using qem::cert::kCrLf;
using qem::cert::View;

namespace {

// Attribute extensions in their order on the attribute page.
constexpr LONG kAttributeIds[] = {kQemIdLiabilityLimitationFlag,
                                  kQemIdMonetaryLimit,
                                  kQemIdQcStatements,
                                  kQemIdDeclarationOfMajority,
                                  kQemIdProcuration,
                                  kQemIdRestriction,
                                  kQemIdAdmission,
                                  kQemIdAdditionalInformation};

std::string Std(const CqemString& s) { return std::string(View(s)); }

std::string Text(DWORD number) {
  CqemString text;
  qem::cert::LanguageText(number, text);
  return Std(text);
}

std::string OneLine(std::string text) { return CqemJoinedLines(text, true); }

std::string IdentifierText(const CqemString& oid, int form) {
  CqemString text;
  (void)CqemOidName(oid, form, text);
  return Std(text);
}

std::string Description(const CqemExtension& extension) {
  CqemString text;
  (void)extension.GetText(text);
  return Std(text);
}

// Appends a row of caption, title, value and detail; throws std::bad_alloc when it cannot.
void AddRow(CqemStringTable& rows, const std::string& caption, const std::string& title,
            const std::string& value, const std::string& detail) {
  // Widened before the row is added, because the loop below dereferences cells 0 to 3 without a
  // test. A table that is already wider keeps its columns.
  if (rows.GetColumnCount() < 4) rows.SetColumnCount(4);
  CqemStringArray* row = rows.AddRow();
  // Reported as an exception so that the row builders need no result checks; the public methods
  // catch it at their boundary.
  if (!row) throw std::bad_alloc();
  const std::string* texts[] = {&caption, &title, &value, &detail};
  for (DWORD i = 0; i < 4; ++i)
    if (qem::cert::Store(*texts[i], *row->GetAt(i)) != QEM_S_OK) throw std::bad_alloc();
}

// The certificate's text of a kind, or "" when it has none.
std::string Kind(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  // A text that cannot be built shows as an empty cell and does not end the page.
  if (!CqemSucceeded(certificate.BuildStatusText(kind, text))) return {};
  return Std(text);
}

template <class NameLike>
std::string WholeName(const NameLike& name) {
  CqemString text;
  (void)name.GetText(text);
  return Std(text);
}

// The key algorithm and, for RSA, the modulus length; for a named curve its name and sizes.
std::string PublicKeyValue(const CqemCertificate& c) {
  // Stays the answer when the key info cannot be read as far as its algorithm identifier; from
  // there on the identifier's own name replaces it.
  std::string value = "RSA";
  const CqemString& spki = c.m_subjectPublicKeyInfo;
  CqemDerCursor info, algorithm, oid;
  if (info.ReadNext(spki) != 0x30 || info.ReadInside(spki) != 0x30) return value;
  // A copy goes down into the algorithm, while info stays on the AlgorithmIdentifier so that the
  // key bits after it can be reached later.
  algorithm.CopyFrom(info);
  if (algorithm.ReadInside(spki) != 0x06) return value;
  CqemString oidDer;
  oidDer.SetViewOfTlv(spki, &algorithm);
  value = IdentifierText(oidDer, 3);
  if (CqemOidToId(oidDer) == kQemIdEcPublicKey) {
    // The parameters follow the identifier. Only a named curve, an OID, adds details; with other
    // parameters the bare algorithm name is returned.
    if (algorithm.ReadNext(spki) == 0x06) {  // namedCurve
      CqemString curve;
      curve.SetViewOfTlv(spki, &algorithm);
      const std::string name = IdentifierText(curve, 3);
      if (!name.empty()) {
        value += " (" + name;
        qem::cert::EcCurveSizes sizes;
        // A curve named X over a 256-bit prime field with a 256-bit order gives "
        // (X,p:256bit,q:256bit)"; a binary field shows ",m=" and its bits instead. A curve missing
        // from the size table still shows its name.
        if (qem::cert::FindEcCurveSizes(curve, sizes)) {
          value += sizes.binaryField ? ",m=" + std::to_string(sizes.fieldBits)
                                     : ",p:" + std::to_string(sizes.fieldBits) + "bit";
          value += ",q:" + std::to_string(sizes.orderBits) + "bit";
        }
        value += ")";
      }
    }
    return value;
  }
  // RSAPublicKey ::= SEQUENCE { modulus INTEGER, ... } inside the BIT STRING.
  CqemDerCursor key;
  // Continues behind the AlgorithmIdentifier, where the BIT STRING with the key lies.
  key.CopyFrom(info);
  // The first content byte of a BIT STRING counts its unused bits and is no key data. Hence the
  // minimum of 2 and the shift by 1 in the copy below.
  if (key.ReadNext(spki) != 0x03 || key.m_dwContentLength < 2) return value;
  CqemString bits;
  if (bits.SetBytes(spki.GetData() + key.m_dwContentOffset + 1, key.m_dwContentLength - 1) != 1)
    return value;
  CqemDerCursor modulus;
  if (modulus.ReadNext(bits) != 0x30 || modulus.ReadInside(bits) != 0x02) return value;
  // A DER INTEGER carries a leading 00 when its top bit is set. Such zeros are skipped, as they
  // would add 8 bits each to the length.
  const BYTE* p = bits.GetData() + modulus.m_dwContentOffset;
  DWORD n = modulus.m_dwContentLength;
  while (n && *p == 0) ++p, --n;
  // Nothing is left of a zero or empty modulus, and *p below would read past its content.
  if (!n) return value;
  // Counts 8 bits for each byte after the first, then the used bits of the first. A 2048-bit
  // modulus has 257 content bytes with its leading 00, so n is 256: 255 * 8 = 2040, and a first
  // byte of C0 takes 8 shifts to reach 0, giving 2048.
  DWORD length = (n - 1) * 8;
  for (BYTE top = *p; top; top >>= 1) ++length;
  return value + " (" + std::to_string(length) + "bit)";
}

void AddExtensionRow(CqemStringTable& rows, const CqemExtension& extension,
                     const std::string& caption) {
  // The same text fills two cells: joined to one line as the value, with its line breaks kept as
  // the detail.
  const std::string detail = Description(extension);
  AddRow(rows, caption, IdentifierText(extension.m_oid, 4), OneLine(detail), detail);
}

// QcEuLimitValue of the QC statements extension that decodes; null when there is none.
const CqemQcStatement* LimitValue(const CqemCertificate& c) {
  // Takes the first limit statement whose amount decodes; one that does not is passed over, so a
  // later readable one still counts. The result points into the certificate and lives no longer
  // than it.
  for (DWORD i = 0; i < c.m_qcStatements.GetCount(); ++i) {
    const CqemQcStatement* statement = c.m_qcStatements.GetAt(i);
    if (!statement || statement->m_lId != kQemIdQcLimitValue) continue;
    CqemMonetaryValue value;
    if (value.ReadDer(statement->m_info) == QEM_S_OK) return statement;
  }
  return nullptr;
}

// Whether attribute id counts as present on the attribute page.
const CqemExtension* PresentAttribute(const CqemCertificate& c, LONG id) {
  // Presence is stricter than having the extension: QC statements count only with a readable
  // limit, the liability flag only when it is set. For the other ids the extension alone is
  // enough.
  CqemExtension* extension = nullptr;
  if (!c.m_extensions.FindExtension(id, &extension) || !extension) return nullptr;
  if (id == kQemIdQcStatements) return LimitValue(c) ? extension : nullptr;
  if (id == kQemIdLiabilityLimitationFlag) {
    // OCTET STRING holding a BOOLEAN TRUE.
    const CqemString& der = extension->m_value;
    CqemDerCursor value;
    // 04 03 01 01 FF counts as present, 04 03 01 01 00 does not. The length is tested before the
    // content byte is read.
    if (value.ReadNext(der) != 0x04 || value.ReadInside(der) != 0x01 ||
        value.m_dwContentLength == 0 || der.GetData()[value.m_dwContentOffset] == 0)
      return nullptr;
  }
  return extension;
}

}  // namespace

DWORD CqemCertificate::DescribeFields(CqemStringTable& rows) noexcept {
  try {
    if (m_bKind != kOrdinary) {
      const std::string kind = Kind(*this, 1);
      AddRow(rows, "", Text(412), kind, kind);
    }
    const std::string version = std::to_string(m_lVersion);
    AddRow(rows, "", Text(831), version, version);

    CqemString serialText;
    (void)CqemSetDerText(serialText, m_serialNumber);
    std::string serial = Std(serialText), serialDetail = serial;
    CqemDerCursor c;
    // Short serials get a second detail line in hex: for 02 02 12 34 the content bytes 12 and 34
    // are written after "0x". A leading 00 byte counts towards the 6 and is written too.
    if (c.ReadNext(m_serialNumber) == 0x02 && c.m_dwContentLength <= 6) {
      serialDetail += "\r\n0x";
      qem::cert::AppendHexPairs(serialDetail, m_serialNumber.GetData() + c.m_dwContentOffset,
                                c.m_dwContentLength);
    }
    AddRow(rows, "", Text(411), serial, serialDetail);

    CqemDerCursor algorithm;
    // Without a readable algorithm the row is left out and the later rows move up, so a row's
    // index does not tell which field it holds.
    if (algorithm.ReadNext(m_tbsSignatureAlgorithm) == 0x30 &&
        algorithm.ReadInside(m_tbsSignatureAlgorithm) == 0x06) {
      CqemString oid;
      oid.SetViewOfTlv(m_tbsSignatureAlgorithm, &algorithm);
      const std::string name = IdentifierText(oid, 3);
      AddRow(rows, "", Text(834), name, name);
    }

    AddRow(rows, "", Text(410), Kind(*this, 103), WholeName(m_issuer));
    const std::string notBefore = Kind(*this, 107), notAfter = Kind(*this, 108);
    AddRow(rows, "", Text(832), notBefore, notBefore);
    AddRow(rows, "", Text(833), notAfter, notAfter);
    const std::string subject = Kind(*this, 102);
    // An attribute certificate's detail starts with the short subject text, followed by the whole
    // name; other kinds show the whole name alone.
    AddRow(rows, "", Text(409), subject,
           (m_bKind == kAttributeCertificate ? subject + kCrLf : std::string()) +
               WholeName(m_subject));

    std::string keyDump;
    qem::cert::AppendHexDump(keyDump, m_subjectPublicKeyInfo.GetData(),
                             m_subjectPublicKeyInfo.GetLength());
    AddRow(rows, "", Text(835), PublicKeyValue(*this), keyDump);

    for (DWORD i = 0; i < m_extensions.GetCount(); ++i) {
      const CqemExtension* extension = m_extensions.GetAt(i);
      if (!extension) continue;
      const bool critical = extension->m_lCritical != 0;
      // QC statements are split into a row for each statement; the other extensions take one row
      // each.
      if (extension->m_lId != kQemIdQcStatements) {
        AddExtensionRow(rows, *extension, critical ? "Extension, critical" : "Extension");
        continue;
      }
      CqemDerCursor value;
      if (value.ReadNext(extension->m_value) != 0x04) break;
      CqemQcStatementList statements;
      (void)statements.ReadDer(extension->m_value, &value);
      for (DWORD s = 0; s < statements.GetCount(); ++s) {
        const CqemQcStatement* statement = statements.GetAt(s);
        if (!statement) continue;
        CqemString text;
        (void)statement->GetQcText(text, 0);
        const std::string detail = Std(text);
        AddRow(rows,
               critical ? "Extension, critical: qualifizierende Aussage"
                        : "Extension: qualifizierende Aussage",
               IdentifierText(statement->m_oid, 4), OneLine(detail), detail);
      }
    }
    return QEM_S_OK;
  } catch (...) {
    // Rows added before the failure stay in the table, so a caller that needs all or nothing has
    // to clear it.
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

DWORD CqemCertificate::ListOtherExtensions(CqemStringTable& rows) noexcept {
  try {
    for (DWORD i = 0; i < m_extensions.GetCount(); ++i) {
      const CqemExtension* extension = m_extensions.GetAt(i);
      // The caption is left empty and the critical flag is not shown, unlike in DescribeFields.
      if (extension && !qem::cert::IsKnownExtension(extension->m_lId))
        AddExtensionRow(rows, *extension, "");
    }
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

// The liability flag alone does not count here: a certificate with just that flag set gives 0,
// although ListAttributes would still list it. The positive answer is 1, not QEM_S_OK.
DWORD CqemCertificate::HasAttributes() noexcept {
  for (const LONG id : kAttributeIds)
    if (id != kQemIdLiabilityLimitationFlag && PresentAttribute(*this, id)) return 1;
  return 0;
}

DWORD CqemCertificate::ListAttributes(CqemStringTable& rows) noexcept {
  try {
    // Rows follow the order of kAttributeIds, not the order of the extensions in the certificate.
    for (const LONG id : kAttributeIds) {
      const CqemExtension* extension = PresentAttribute(*this, id);
      if (!extension) continue;
      if (id != kQemIdQcStatements) {
        AddExtensionRow(rows, *extension, "");
        continue;
      }
      // Cannot be null: PresentAttribute returned the QC extension only because the same search of
      // the same certificate found a limit.
      const CqemQcStatement* limit = LimitValue(*this);
      CqemString text;
      (void)limit->GetQcText(text, 0);
      const std::string detail = Std(text);
      AddRow(rows, "", IdentifierText(limit->m_oid, 4), OneLine(detail), detail);
    }
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}
