// The field listing of an OCSP response for the manager's OCSP page.
#include "core/base/join_lines.h"
#include "core/base/guard.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/ocsp/ocsp_texts.h"
#include "core/ocsp/ocsp_response.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/cert/der_value_text.h"

#include <new>

using qem::ocsp::AppendTime;
using qem::ocsp::Text;

namespace {

// A view of the content of the element, without tag and length; it stays empty when no element can
// be read. It borrows the bytes behind the element, so those must outlive the result.
CqemString ContentOf(const CqemString& element) {
  CqemString out;
  CqemDerCursor c;
  if (c.ReadNext(element) > 0) out.SetViewOfContent(element, &c);
  return out;
}

// A row that cannot be made throws, and ListFields turns that into a status. A cell the row does
// not have is skipped.
void AddRow(CqemStringTable& table, const CqemString& title, const CqemString& value) {
  CqemStringArray* row = table.AddRow();
  if (!row) throw std::bad_alloc();
  if (CqemString* cell = row->GetAt(0)) *cell = title;
  if (CqemString* cell = row->GetAt(1)) *cell = value;
  if (CqemString* cell = row->GetAt(2)) *cell = value;  // the detail is the value
}

void AddRow(CqemStringTable& table, DWORD title, const CqemString& value) {
  AddRow(table, Text(title), value);
}

// An unreadable time gives an empty text, so its row still appears with the title alone.
CqemString TimeText(const CqemString& element) {
  CqemString out;
  CqemTime time;
  if (time.ReadDer(element) == QEM_S_OK) AppendTime(out, time);
  return out;
}

}  // namespace

// Lists the parts as they stand and does not call Parse, so the response must be parsed first.
// Rows added before a failure stay in the table.
DWORD CqemOcspResponse::ListFields(CqemStringTable& table) const noexcept {
  try {
    if (!m_responseStatus.IsEmpty()) {
      static constexpr LONG kValues[] = {0, 1, 2, 3, 5, 6};
      DWORD text = 4985;
      // The position in kValues picks the text: value 5 stands at index 4 and gives 4983. A value
      // that is not listed, such as 4, keeps 4985.
      for (DWORD i = 0; i < 6; ++i)
        if (m_lResponseStatusValue == kValues[i]) text = 4979 + i;
      AddRow(table, 4956, Text(text));
    }
    if (!m_responseType.IsEmpty()) {
      CqemString name;
      if (CqemOidToId(m_responseType) == kQemIdOcspBasic)
        name = Text(4958);
      else if (CqemOidName(m_responseType, kQemNameNormal, name) != QEM_S_OK || name.IsEmpty())
        name = Text(4985);
      AddRow(table, 4957, name);
    }
    if (!m_version.IsEmpty()) {
      CqemDerCursor c;
      LONG value = 0;
      // The octets are joined with the highest first, so 01 02 gives 258, and at most four are
      // taken. Without an INTEGER the row shows 0.
      if (c.ReadNext(m_version) == 0x02)
        for (DWORD i = 0; i < c.m_dwContentLength && i < 4; ++i)
          value = (value << 8) | m_version.GetData()[c.m_dwContentOffset + i];
      CqemString number;
      (void)number.SetNumber(value, 10, 0);
      AddRow(table, 4959, number);
    }
    if (!m_responderId.IsEmpty()) {
      CqemString text;
      // By name the part is a Name and becomes text on one line; by key it is an OCTET STRING
      // element, whose tag and length are removed before the hex.
      if (m_bResponderIdByName) {
        (void)CqemSetDerText(text, m_responderId);
        CqemJoinLines(text);
      } else {
        (void)ContentOf(m_responderId).ToHex(3, text);
      }
      AddRow(table, 4960, text);
    }
    if (!m_producedAt.IsEmpty()) AddRow(table, 4961, TimeText(m_producedAt));
    AddRow(table, 4962, Text(m_bCertIdMatched ? 5292 : 5293));
    // The low bits hold the choice number in both tag forms: 0x80 and 0xA0 give 0, 0xA1 gives 1.
    // The unset tag -1 gives 15 and so text 4139.
    const LONG status = m_lCertStatusTag & 0xF;
    AddRow(table, 4963, Text(status == 0 ? 4135 : status == 1 ? 4137 : status == 2 ? 4138 : 4139));
    if (m_revocationTime.GetKind() == 0) {
      CqemString text;
      AppendTime(text, m_revocationTime);
      AddRow(table, 4964, text);
    }
    if (m_lRevocationReason >= 0) {
      const LONG reason = m_lRevocationReason;
      // Reasons 1 to 6 map to 4966 to 4971, so reason 4 gives 4969; 7 and everything above 8 share
      // 4973.
      const DWORD text = reason == 0   ? 4986
                         : reason <= 6 ? 4965 + reason
                         : reason == 8 ? 4972
                                       : 4973;
      AddRow(table, 4965, Text(text));
    }
    AddRow(table, 4974, m_thisUpdate.IsEmpty() ? Text(4975) : TimeText(m_thisUpdate));
    if (!m_nextUpdate.IsEmpty()) AddRow(table, 4976, TimeText(m_nextUpdate));
    for (const CqemExtensionList* list : {&m_responseExtensions, &m_singleExtensions}) {
      for (DWORD i = 0; i < list->GetCount(); ++i) {
        const CqemExtension* extension = list->GetAt(i);
        if (!extension) continue;
        CqemString title = Text(extension->m_lCritical ? 4978 : 4977);
        CqemString name;
        (void)CqemOidName(extension->m_oid, kQemNameNormal, name);
        title.Append(": ");
        title.AppendString(name);
        CqemString value;
        (void)extension->GetText(value);
        CqemJoinLines(value);
        AddRow(table, title, value);
      }
    }
    if (!m_signatureAlgorithm.IsEmpty()) {
      CqemString name;
      (void)CqemOidName(m_signatureAlgorithm, kQemNameNormal, name);
      AddRow(table, 834, name);
      const CqemString bits = ContentOf(m_signature);
      CqemString value;
      CqemString hex;
      // The first content octet of a BIT STRING counts its unused bits and is not part of the
      // signature value.
      if (bits.GetLength() > 1) {
        value.SetViewAt(bits, 1, bits.GetLength() - 1);
        (void)value.ToHex(3, hex);
      }
      AddRow(table, 4105, hex);
    }
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}
