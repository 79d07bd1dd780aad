// CqemReportTextTable: the report's own 50 texts (ids 100 to 149) in German and English.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

struct CqemReportTextEntry {
  LONG id;  // 0 ends a table
  const char* text;
};

class CqemReportTextTable final {
 public:
  CqemReportTextTable() noexcept;

  // The current table's text of id into target: 0x21000001; 0 (target unchanged) when the
  // table has no such id.
  DWORD Get(LONG id, CqemString& target) const;
  // 0 German, 1 English; any other index leaves the current table (an Italian report keeps
  // the one selected before).
  void Select(LONG index) noexcept;
  LONG GetIndex() const noexcept { return m_lIndex; }
  LONG GetCount() const noexcept { return m_lCount; }

 private:
  const CqemReportTextEntry* const* m_pTables;
  LONG m_lIndex = 0;
  LONG m_lCount = 2;
};
