// CqemExtensionList: the extensions of a certificate, CRL or OCSP response, in DER order.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/extension.h"
#include "core/cert/id_record_list.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemExtensionList final : public CqemIdRecordList<CqemExtension> {
 public:
  // Empties the list and reads Extensions ::= SEQUENCE OF Extension: the first element of
  // source, or the first element inside the cursor's element (a certificate's [3]). Each
  // Extension's OID maps to m_lId, an optional BOOLEAN gives m_lCritical, the element after
  // them (the OCTET STRING; an attribute certificate's Attribute: its SET of values) becomes
  // m_value; an Extension without OID or value is dropped.
  // 0x21000001, or 0 when the element is not a SEQUENCE.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The number of extensions with the suite id; out (optional) gets the n-th (0-based).
  DWORD FindExtension(LONG id, CqemExtension** out, WORD n = 0) const noexcept {
    return FindNthById(id, out, n);
  }
};
