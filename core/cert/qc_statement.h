// CqemQcStatement: one QCStatement of a certificate (RFC 3739) with its whole element.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/oid_item.h"

// m_oid and m_lId name the statement; m_info holds its statementInfo (the connector build
// keeps it only when it is a SEQUENCE, the kernel build whatever element follows the OID).
class CqemQcStatement final : public CqemOidItem {
 public:
  CqemQcStatement() { m_lId = -1; }

  CqemString m_der;  // the whole QCStatement element
};
