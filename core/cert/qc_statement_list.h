// CqemQcStatementList: the QC statements of a certificate (qcStatements extension).
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/id_record_list.h"
#include "core/cert/qc_statement.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemQcStatementList final : public CqemIdRecordList<CqemQcStatement> {
 public:
  // Empties the list and reads SEQUENCE OF QCStatement: the first element of source, or the
  // first element inside the cursor's element. Each inner SEQUENCE whose first element is an
  // OID becomes a statement; the others are dropped. 0x21000001 when a statement was kept,
  // else 0.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // Appends the text of every statement (CqemOidItem::GetQcText with mode), CR LF before each
  // when out is not empty. 0x21000001 when any statement gave text, else 0.
  DWORD GetText(CqemString& out, DWORD mode = 0) const noexcept;
};
