// The field and entry listings of a revocation list for the manager's revocation-list page.
#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/join_lines.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/cert/extension.h"
#include "core/base/der_cursor.h"
#include "core/der/der_file.h"
#include "core/der/der_integer.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_names.h"
#include "core/revocation/crl.h"
#include "core/revocation/issuing_dist_point.h"
#include "core/ident/suite_ids.h"
#include "platform/os/time.h"
#include "core/der/der_tags.h"

namespace {


// Each number passed to Text in this file has its row here; a new title needs one too.
constexpr CqemDefaultText kDefaults[] = {
    {831, "Version"},      {834, "Signaturalgorithmus"},    {4105, "Signaturwert"},
    {4977, "Erweiterung"}, {4978, "Kritische Erweiterung"}, {4985, "unbekannt"},
    {5245, "Aussteller"},  {5249, "Erstellt am"},           {5250, "Nächste Aktualisierung"},
};

CqemString Text(DWORD number) { return CqemTextOrDefault(number, kDefaults); }

void AddRow(CqemStringTable& table, const CqemString& title, const CqemString& value,
            const CqemString& detail) {
  // The three cells are dereferenced unchecked, so the table must have had its column count set to
  // 3 before the first row. A missing row becomes bad_alloc, which ends the whole listing through
  // the caller's handler.
  CqemStringArray* row = table.AddRow();
  if (!row) throw std::bad_alloc();
  *row->GetAt(0) = title;
  *row->GetAt(1) = value;
  *row->GetAt(2) = detail;
}

CqemString TimeText(const CqemTime& time) {
  CqemString out;
  (void)time.Format(out, "");
  return out;
}

// The bytes of a BIT STRING element after its unused-bits byte, as "%02X " hex.
CqemString BitStringHex(const CqemString& element) {
  CqemString hex;
  CqemDerCursor c;
  if (c.ReadNext(element) != 0x03 || c.m_dwContentLength < 1) return hex;
  CqemString bits;
  // The first content byte counts the unused bits and is left out. For 03 03 00 AB CD the content
  // starts at offset 2 with length 3, so the view covers the two bytes from offset 3, AB CD.
  bits.SetViewAt(element, c.m_dwContentOffset + 1, c.m_dwContentLength - 1);
  (void)bits.ToHex(3, hex);
  return hex;
}

CqemString AlgorithmName(const CqemString& algorithm) {
  CqemString name;
  CqemDerCursor cursor;
  // An AlgorithmIdentifier is a SEQUENCE that starts with the algorithm's OID; the parameters
  // behind it are not read, and any other shape yields the text for unknown.
  if (cursor.ReadNext(algorithm) == kTagSequence && cursor.ReadInside(algorithm) == 0x06) {
    CqemString oid;
    oid.SetViewOfTlv(algorithm, &cursor);
    // Without a name in the tables the dotted form stands.
    (void)CqemOidName(oid, kQemNameNormal, name);
    if (!name.IsEmpty()) return name;
  }
  return Text(4985);
}

CqemString ExtensionValue(const CqemExtension& extension) {
  CqemString value;
  if (extension.m_lId == kQemIdIssuingDistributionPoint) {
    CqemIssuingDistPoint point;
    if (point.Decode(extension.m_value) == QEM_S_OK) (void)point.Format(value);
  } else if (extension.m_lId == kQemIdCrlNumber || extension.m_lId == kQemIdDeltaCrlIndicator) {
    // The list's number (or its base list's), an INTEGER: shown as the number it is.
    CqemDerCursor octets;
    CqemString inner;
    CqemDerInteger number;
    // The extension value is an OCTET STRING around the INTEGER: 04 03 02 01 05 unwraps to 02 01
    // 05 and is shown as 5. If a step fails and the value stays empty, the general text below
    // takes over.
    if (octets.ReadNext(extension.m_value) == 0x04 &&
        extension.m_value.GetTlvContent(inner, octets) == 1 && number.ReadDer(inner) == QEM_S_OK)
      (void)number.ToDecimalText(value);
    if (value.IsEmpty()) (void)extension.GetText(value);
  } else if (extension.m_lId == kQemIdNextCrlPublish) {
    CqemDerCursor octets;
    CqemString inner;
    CqemTime time;
    // The same wrapping, here around a time; when it cannot be read the value stays empty, with no
    // fallback to the general text.
    if (octets.ReadNext(extension.m_value) == 0x04 &&
        extension.m_value.GetTlvContent(inner, octets) == 1 && time.ReadDer(inner) == QEM_S_OK)
      value = TimeText(time);
  } else {
    (void)extension.GetText(value);
  }
  CqemJoinLines(value);
  return value;
}

}  // namespace

DWORD CqemCrl::ListFields(CqemStringTable& table) const noexcept {
  try {
    table.SetColumnCount(3);
    CqemString version;
    (void)version.SetNumber(m_lVersion, 10, 0);
    AddRow(table, Text(831), version, version);
    CqemString issuerLines;
    (void)m_issuerName.GetText(issuerLines);
    // The joined copy goes into the value column, the text as GetText gave it into the detail
    // column.
    CqemString issuer = issuerLines;
    CqemJoinLines(issuer);
    AddRow(table, Text(5245), issuer, issuerLines);
    const CqemString algorithm = AlgorithmName(m_signatureAlgorithmDer);
    AddRow(table, Text(834), algorithm, algorithm);
    const CqemString signature = BitStringHex(m_signatureValue);
    AddRow(table, Text(4105), signature, signature);
    const CqemString thisUpdate = TimeText(m_thisUpdate);
    AddRow(table, Text(5249), thisUpdate, thisUpdate);
    // The row appears only when the time's kind is 0; nextUpdate is optional in a revocation list.
    if (m_nextUpdate.GetKind() == 0) {
      const CqemString nextUpdate = TimeText(m_nextUpdate);
      AddRow(table, Text(5250), nextUpdate, nextUpdate);
    }
    for (DWORD i = 0; i < m_extensions.GetCount(); ++i) {
      const CqemExtension* extension = m_extensions.GetAt(i);
      if (!extension) continue;
      CqemString title = Text(extension->m_lCritical ? 4978 : 4977);
      CqemString name;
      (void)CqemOidName(extension->m_oid, kQemNameNormal, name);
      title.Append(": ");
      title.AppendString(name);
      const CqemString value = ExtensionValue(*extension);
      AddRow(table, title, value, value);
    }
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

DWORD CqemCrl::ListEntries(CqemStringTable& table) const noexcept {
  if (m_dwEntriesOffset == 0) return 0;
  try {
    CqemDerFile file;
    if (file.Open(DataFile()) != QEM_S_OK || file.SetPosition(m_dwEntriesOffset) != 0 ||
        file.ReadNext() != kTagSequence || file.GetContentLength() == 0)
      return 0;
    // The entries are walked in the file, one at a time: a large list is never held whole.
    // All their dates read in one zone, without a check of the zone file per entry.
    const platform::ZoneReadOnce oneZone;
    table.SetColumnCount(3);
    const DWORD end = file.GetContentStart() + file.GetContentLength();
    LONG tag = file.ReadInside();
    DWORD rows = 0;
    while (tag == kTagSequence && file.GetPosition() <= end) {
      CqemString entry;
      if (file.GetTlv(entry) != QEM_S_OK) break;
      // Offset of the following entry, taken from this entry's header: content at 1002 with 30
      // bytes gives 1032.
      const DWORD next = file.GetContentStart() + file.GetContentLength();
      CqemDerCursor outer;
      CqemDerCursor field;
      if (outer.ReadNext(entry) != kTagSequence) break;
      field.SetToElement(outer);
      if (field.ReadNext(entry) != 0x02) break;
      // Converted before the next read, because the cursor marks the serial only until it moves
      // on.
      CqemString serial;
      (void)entry.ToHex(2, serial, &field);
      const LONG dateTag = field.ReadNext(entry);
      // 23 is UTCTime and 24 GeneralizedTime, the two forms a revocation date can have.
      if (dateTag != 23 && dateTag != 24) break;
      CqemString dateElement;
      CqemTime date;
      if (entry.GetTlv(dateElement, field) == 1) (void)date.ReadDer(dateElement);
      CqemString extensions;
      // The crlEntryExtensions are optional; without them the third column stays empty.
      if (field.ReadNext(entry) == kTagSequence) (void)entry.GetTlv(extensions, field);
      AddRow(table, serial, TimeText(date), extensions);
      ++rows;
      // The tag alone could not end the walk: the signatureAlgorithm behind the signed part is a
      // SEQUENCE too and could be taken for another entry.
      if (next >= end || file.SetPosition(next) != 0) break;
      tag = file.ReadNext();
    }
    // A listing without rows is reported as 0, like a list without entries.
    return rows > 0 ? QEM_S_OK : 0;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}
