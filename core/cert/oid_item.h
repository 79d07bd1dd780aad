// CqemOidItem: an OID with the element that follows it (a certificate policy, a QC statement).
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemOidItem {
 public:
  CqemOidItem() = default;
  CqemOidItem(const CqemOidItem&) = delete;
  CqemOidItem& operator=(const CqemOidItem&) = delete;
  virtual ~CqemOidItem() = default;

  // Inside the cursor's element (without a cursor: the first element of source) the first
  // element must be an OID: m_oid takes it, m_lId its suite id, and m_info the element that
  // follows, whole (empty when none). 0x21000001, or 0 when the first element is no OID.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The text of a QC statement: the OID's name of form 3; with information, the information
  // text (a QcLimitValue as CqemMonetaryValue, anything else by CqemSetDerText):
  // mode 1 that text alone, any other mode the name, CR LF and the text indented by three
  // spaces. 0x21000001, or 0xE100FFFA.
  DWORD GetQcText(CqemString& out, DWORD mode = 0) const noexcept;

  LONG GetId() const noexcept { return m_lId; }

  LONG m_lId = 0;     // suite id of the OID, -1 when it has none
  CqemString m_oid;   // the OID element
  CqemString m_info;  // qualifiers or statement information
};
