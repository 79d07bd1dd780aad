// The display rows of a time-stamp token, with the property rows of the signers of an embedded
// signed document (beside the signer tables it takes them from).
#include "core/signer/time_stamp_token_fields.h"

#include "core/timestamp/time_stamp_token.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cms/signer_info_list.h"
#include "core/timestamp/time_stamp_texts.h"
#include "core/signer/signer_property_table.h"

using qem::timestamp::StatusName;
using qem::timestamp::Text;

namespace {

// The names of the PKIFailureInfo bits (RFC 3161 2.4.2).
DWORD FailureText(DWORD bit) {
  switch (bit) {
    case 0:
      return 5118;
    case 2:
      return 5119;
    case 5:
      return 5120;
    case 14:
      return 5121;
    case 15:
      return 5122;
    case 16:
      return 5123;
    case 17:
      return 5124;
    case 25:
      return 5125;
    default:
      return 4985;
  }
}

bool SetRow(CqemStringTable& table, const CqemString& title, const CqemString& value,
            const CqemString& detail) {
  CqemStringArray* row = table.AddRow();
  if (!row) return false;
  row->GetAt(0)->Assign(title);
  row->GetAt(1)->Assign(value);
  row->GetAt(2)->Assign(detail);
  return true;
}

}  // namespace

DWORD qem::signer::ListTimeStampTokenFields(const CqemTimeStampToken& token,
                                            CqemStringTable& table) noexcept {
  try {
    table.DeleteAll();
    table.SetColumnCount(3);
    const CqemString statusName = StatusName(token.m_lPkiStatus);
    if (token.m_lPkiStatus != -1 || !token.m_statusText.IsEmpty()) {
      if (!SetRow(table, Text(4956), statusName,
                  token.m_statusText.IsEmpty() ? statusName : token.m_statusText))
        return 0xE100FFFAu;
    }
    // X.690 8.6.2: bit 0 is the most significant bit of the first octet after the unused-bits
    // count; the unused bits of the last octet are not looked at.
    if (token.m_failInfo.GetLength() >= 2) {
      const BYTE unused = token.m_failInfo.GetData()[0] & 7;
      const DWORD bits = (token.m_failInfo.GetLength() - 1) * 8 - unused;
      for (DWORD bit = 0; bit < bits; ++bit) {
        if (!(token.m_failInfo.GetData()[1 + bit / 8] & (0x80 >> (bit % 8)))) continue;
        if (!SetRow(table, Text(FailureText(bit)), statusName, statusName)) return 0xE100FFFAu;
      }
    }
    if (token.m_bKind == CqemTimeStampToken::kTstInfo) {
      CqemStringTable fields(4);
      token.m_tokenInfo.ListFields(fields);
      table.Append(fields, true);
      return QEM_S_OK;
    }
    if (token.m_bKind == CqemTimeStampToken::kSignedData) {
      CqemStringTable reports(5);
      (void)qem::signer::GetSignerReports(token.m_embeddedReader, reports);
      table.Append(reports, true);
      return QEM_S_OK;
    }
    return 0xE100FFFFu;
  } catch (...) {
    return qem::Caught(__func__, 0xE100FFFFu);
  }
}
