// CqemPolicyList: the policies of a certificate (certificatePolicies), one CqemOidItem each.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/id_record_list.h"
#include "core/cert/oid_item.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemPolicyList final : public CqemIdRecordList<CqemOidItem> {
 public:
  // Reads SEQUENCE OF PolicyInformation: the first element of source, or the first element
  // inside the cursor's element. Each inner SEQUENCE adds an item, which is then read (an
  // item that does not start with an OID stays, empty). 0x21000001; 0 for an empty source or
  // an element that is not a SEQUENCE.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;
};
