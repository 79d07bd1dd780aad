// CqemTimeStampToken: the report paragraph and the summary (the display rows, which hold the
// signers' property rows, are in core/signer/time_stamp_token_fields.cpp).
#include "core/timestamp/time_stamp_token.h"

#include "core/base/guard.h"
#include "core/base/join_lines.h"
#include "core/der/time_value.h"
#include "core/ident/oid_names.h"
#include "core/timestamp/time_stamp_texts.h"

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

}  // namespace

// Appends to text without clearing it, so a caller can put the report after other paragraphs; when
// an exception ends the work, what was appended before it stays.
DWORD CqemTimeStampToken::AppendReport(CqemString& text) const noexcept {
  try {
    // -1, 0 and 1 add no status paragraph; 2, a rejection in RFC 3161, does.
    if (m_lPkiStatus != -1 && m_lPkiStatus > 1) {
      text.AppendString(Text(5138));
      text.Append("\r\n\t");
      // A status text from the token leads and the status name follows in brackets; without one
      // the name stands alone. The flag also decides whether the bracket is closed.
      const bool withText = !m_statusText.IsEmpty();
      if (withText) {
        text.AppendString(m_statusText);
        text.Append("\r\n\t(Status : ");
      }
      text.AppendString(StatusName(m_lPkiStatus));
      if (withText) text.Append(")");
      text.Append("\r\n");
    }
    // An unverified token gets its one line and still goes on to the signer part below, while an
    // unusable one returns early. kNotUsable is looked at here only once kVerified is set.
    if (!(m_dwStatusBits & kVerified)) {
      AppendLine(text, 5139);
    } else if (m_dwStatusBits & kNotUsable) {
      AppendLine(text, 5140);
      return QEM_S_OK;  // nothing was checked of an unusable token's signer
    } else {
      // The table's order is the order of the lines. Each bit is tested by itself, so
      // kImprintMismatch together with kHashUnsuitable gives text 5141 and then 5450.
      const struct {
        DWORD bit;
        DWORD number;
      } findings[] = {{kImprintNotComputed, 5164},  {kImprintMismatch, 5141},
                      {kSignatureInvalid, 5142},    {kCertificateReference, 5149},
                      {kNoTimeStampingUsage, 5150}, {kHashUnsuitable, 5450},
                      {kSignatureUnsuitable, 5451}};
      for (const auto& finding : findings)
        if (m_dwStatusBits & finding.bit) AppendLine(text, finding.number);
      if (!m_unsafeSince.IsEmpty()) {
        text.AppendString(Filled(5486, m_unsafeSince));
        text.Append("\r\n");
      }
      text.Append("\r\n");
    }

    // Either of these two marks replaces the whole signer part: no time, trust level or attributes
    // are written.
    if (m_dwStatusBits & kNoSignerCertificate) {
      AppendLine(text, 5143);
    } else if (m_dwStatusBits & kCallerMark) {
      AppendLine(text, 5151);
    } else {
      CqemString time;
      CqemTime at;
      // A time that cannot be read leaves the string empty, and the sentence is still written with
      // nothing in place of %1.
      if (GetTime(at) == QEM_S_OK) (void)at.Format(time, "");
      const DWORD number = CqemSucceeded(m_dwSignerStatus) && !(m_dwSignerStatus & 0x08000000u)
                               ? 5145
                           : m_dwSignerStatus < 0xC0000000u ? 5146
                                                            : 5144;
      text.AppendString(Filled(number, time));
      text.Append("\r\n");
      if (m_dwSignerStatus & 0x08000000u) AppendLine(text, 5147);
      text.AppendString(Text(5107));
      text.Append(": ");
      // Levels 1 to 6 map to texts 5088 to 5093, so level 3 reads 5090; 0, 7 and anything else
      // fall back to 5094.
      text.AppendString(
          Text(m_bTrustLevel >= 1 && m_bTrustLevel <= 6 ? 5087u + m_bTrustLevel : 5094u));
      const DWORD attributes = m_signerCert.m_trustAttributes.GetCount();
      if (attributes) {
        text.Append(" (");
        // Names come out from last to first. With three attributes, indexes 2 and 1 are followed
        // by a separator and index 0 by the closing bracket.
        for (DWORD i = attributes; i-- > 0;) {
          CqemString* attribute = nullptr;
          if (m_signerCert.m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK || !attribute)
            continue;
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
    // Unlike in AppendReport, kNotUsable counts here whether or not kVerified is set.
    if ((m_lPkiStatus != -1 && m_lPkiStatus > 1) || (m_dwStatusBits & kNotUsable)) {
      text.AppendString(Text(5135));
      return QEM_S_OK;
    }
    text.AppendString(Text(5136));
    text.Append(" ");
    CqemTime time;
    if (GetTime(time) == QEM_S_OK) (void)time.Format(text, "");
    text.Append("\r\n\r\n");
    // Kind 255 counts as no name in the token. The signer certificate then supplies the name if
    // its image is held; with neither, the summary ends after the time.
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
