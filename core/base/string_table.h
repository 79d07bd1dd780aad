// CqemStringTable: a table of rows of strings (property pages, field listings, value lists).
//
// The table keeps a column count and owns its rows; each row is a CqemStringArray. New rows get
// the column count; rows taken from another table keep their own number of strings.
#pragma once

#include <memory>

#include "core/base/mem_buffer.h"
#include "core/base/string_array.h"

class CqemStringTable {
 public:
  explicit CqemStringTable(DWORD columnCount = 0) noexcept : m_dwColumnCount(columnCount) {}
  CqemStringTable(const CqemStringTable&) = delete;
  CqemStringTable& operator=(const CqemStringTable&) = delete;
  virtual ~CqemStringTable();

  DWORD GetColumnCount() const noexcept { return m_dwColumnCount; }
  // The count of later AddRow rows; the rows already there keep theirs.
  void SetColumnCount(DWORD count) noexcept { m_dwColumnCount = count; }
  DWORD GetCount() const noexcept { return m_rows.GetCount(); }
  // The row at index (still the table's), or null past the end.
  CqemStringArray* GetAt(DWORD index) const noexcept;
  // The string in a cell, or null outside the table.
  CqemString* GetCell(DWORD row, DWORD column) const noexcept;

  // Appends a row of column-count empty strings and hands it out; null (nothing appended) when
  // it cannot be made, also for a column count above 255.
  CqemStringArray* AddRow() noexcept;
  // Deletes every row, from the last one down; the column count stays.
  void DeleteAll() noexcept;

  // Appends the rows of other in their order. move set: each row is taken out of other (other
  // ends empty), result 1. move clear: each row is copied (other keeps its rows), result
  // 0x21000001; the same when other has no rows. A slot of other without a row ends it with
  // 0xE100FFFF, a copy that cannot be made with 0xE100FFFA (no row is appended for it); rows
  // handled before stay. Column counts are not compared. 0 for the table itself (unchanged).
  DWORD Append(CqemStringTable& other, bool move) noexcept;

 protected:
  DWORD m_dwColumnCount;
  CqemMemBuffer<std::unique_ptr<CqemStringArray>> m_rows;
};
