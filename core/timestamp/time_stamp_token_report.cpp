// CqemTimeStampToken: the report paragraph, the summary and the display rows.
#include "core/timestamp/time_stamp_token.h"

#include "core/base/guard.h"
#include "core/base/join_lines.h"
#include "core/base/string_table.h"
#include "core/base/time_value.h"
#include "core/ident/oid_names.h"
#include "core/timestamp/internal/time_stamp_texts.h"

using qem::timestamp::StatusName;
using qem::timestamp::Text;

namespace {


void AppendLine(CqemString& out, DWORD number) {
  out.AppendString(Text(number));
  out.Append("\r\n");
}

// The text with every "%1" replaced by value.
CqemString Filled(DWORD number, const CqemString& value) {
  CqemString text = Text(number);
  CqemString filled(value.GetText());
  text.Replace("%1", filled.GetText());
  return text;
}

// The names of the PKIFailureInfo bits (RFC 3161 2.4.2).
DWORD FailureText(DWORD bit) {
  switch (bit) {
    case 0: return 5118;
    case 2: return 5119;
    case 5: return 5120;
    case 14: return 5121;
    case 15: return 5122;
    case 16: return 5123;
    case 17: return 5124;
    case 25: return 5125;
    default: return 4985;
  }
}

bool SetRow(CqemStringTable& table, const CqemString& title, const CqemString& value, const CqemString& detail) {
  CqemStringArray* row = table.AddRow();
  if (!row) return false;
  row->GetAt(0)->Assign(title);
  row->GetAt(1)->Assign(value);
  row->GetAt(2)->Assign(detail);
  return true;
}

}  // namespace

DWORD CqemTimeStampToken::AppendReport(CqemString& text) const noexcept {
  try {
    if (m_lPkiStatus != -1 && m_lPkiStatus > 1) {
      text.AppendString(Text(5138));
      text.Append("\r\n\t");
      const bool withText = !m_statusText.IsEmpty();
      if (withText) {
        text.AppendString(m_statusText);
        text.Append("\r\n\t(Status : ");
      }
      text.AppendString(StatusName(m_lPkiStatus));
      if (withText) text.Append(")");
      text.Append("\r\n");
    }
    if (!(m_dwStatusBits & kVerified)) {
      AppendLine(text, 5139);
    } else if (m_dwStatusBits & kNotUsable) {
      AppendLine(text, 5140);
      return QEM_S_OK;  // nothing was checked of an unusable token's signer
    } else {
      const struct { DWORD bit; DWORD number; } findings[] = {
          {kImprintNotComputed, 5164}, {kImprintMismatch, 5141}, {kSignatureInvalid, 5142},
          {kCertificateReference, 5149}, {kNoTimeStampingUsage, 5150}, {kHashUnsuitable, 5450},
          {kSignatureUnsuitable, 5451}};
      for (const auto& finding : findings)
        if (m_dwStatusBits & finding.bit) AppendLine(text, finding.number);
      if (!m_unsafeSince.IsEmpty()) {
        text.AppendString(Filled(5486, m_unsafeSince));
        text.Append("\r\n");
      }
      text.Append("\r\n");
    }

    if (m_dwStatusBits & kNoSignerCertificate) {
      AppendLine(text, 5143);
    } else if (m_dwStatusBits & kCallerMark) {
      AppendLine(text, 5151);
    } else {
      CqemString time;
      CqemTime at;
      if (GetTime(at) == QEM_S_OK) (void)at.Format(time, "");
      const DWORD number = CqemSucceeded(m_dwSignerStatus) && !(m_dwSignerStatus & 0x08000000u) ? 5145
                           : m_dwSignerStatus < 0xC0000000u                                           ? 5146
                                                                                                      : 5144;
      text.AppendString(Filled(number, time));
      text.Append("\r\n");
      if (m_dwSignerStatus & 0x08000000u) AppendLine(text, 5147);
      text.AppendString(Text(5107));
      text.Append(": ");
      text.AppendString(Text(m_bTrustLevel >= 1 && m_bTrustLevel <= 6 ? 5087u + m_bTrustLevel : 5094u));
      const DWORD attributes = m_signerCert.m_trustAttributes.GetCount();
      if (attributes) {
        text.Append(" (");
        for (DWORD i = attributes; i-- > 0;) {
          CqemString* attribute = nullptr;
          if (m_signerCert.m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK || !attribute) continue;
          CqemString name;
          (void)CqemOidName(*attribute, 3, name);
          text.AppendString(name);
          if (i) text.Append("; ");
        }
        text.Append(")");
      }
      text.Append("\r\n");
    }
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_S_OK);
  }
}

DWORD CqemTimeStampToken::GetSummaryText(CqemString& text) const noexcept {
  try {
    if ((m_lPkiStatus != -1 && m_lPkiStatus > 1) || (m_dwStatusBits & kNotUsable)) {
      text.AppendString(Text(5135));
      return QEM_S_OK;
    }
    text.AppendString(Text(5136));
    text.Append(" ");
    CqemTime time;
    if (GetTime(time) == QEM_S_OK) (void)time.Format(text, "");
    text.Append("\r\n\r\n");
    if (m_tokenInfo.tsaName.m_bKind != 255) {
      CqemString name;
      (void)m_tokenInfo.tsaName.GetText(name, 0);
      CqemJoinLines(name);
      text.AppendString(Text(5137));
      text.Append(" ");
      text.AppendString(name);
    } else if (!m_signerCertDer.IsEmpty()) {
      CqemString name;
      // The display text only reads the record; it is not declared const.
      (void)const_cast<CqemCertificate&>(m_signerCert).BuildStatusText(102, name);
      text.AppendString(Text(5137));
      text.AppendString(name);
    }
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_S_OK);
  }
}

DWORD CqemTimeStampToken::ListFields(CqemStringTable& table) const noexcept {
  try {
    table.DeleteAll();
    table.SetColumnCount(3);
    const CqemString statusName = StatusName(m_lPkiStatus);
    if (m_lPkiStatus != -1 || !m_statusText.IsEmpty()) {
      if (!SetRow(table, Text(4956), statusName, m_statusText.IsEmpty() ? statusName : m_statusText))
        return 0xE100FFFAu;
    }
    // X.690 8.6.2: bit 0 is the most significant bit of the first octet after the unused-bits
    // count; the unused bits of the last octet are not looked at.
    if (m_failInfo.GetLength() >= 2) {
      const BYTE unused = m_failInfo.GetData()[0] & 7;
      const DWORD bits = (m_failInfo.GetLength() - 1) * 8 - unused;
      for (DWORD bit = 0; bit < bits; ++bit) {
        if (!(m_failInfo.GetData()[1 + bit / 8] & (0x80 >> (bit % 8)))) continue;
        if (!SetRow(table, Text(FailureText(bit)), statusName, statusName)) return 0xE100FFFAu;
      }
    }
    if (m_bKind == kTstInfo) {
      CqemStringTable fields(4);
      m_tokenInfo.ListFields(fields);
      table.Append(fields, true);
      return QEM_S_OK;
    }
    if (m_bKind == kSignedData) {
      CqemStringTable reports(5);
      (void)m_embeddedReader.GetSignerReports(reports);
      table.Append(reports, true);
      return QEM_S_OK;
    }
    return 0xE100FFFFu;
  } catch (...) {
    return qem::Caught(__func__, 0xE100FFFFu);
  }
}
