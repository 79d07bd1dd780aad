// CqemStringTable: owned rows; moves and copies between tables.
#include "core/base/string_table.h"
#include "core/base/guard.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"

CqemStringTable::~CqemStringTable() { DeleteAll(); }

CqemStringArray* CqemStringTable::GetAt(DWORD index) const noexcept {
  return index < m_rows.GetCount() ? m_rows[index].get() : nullptr;
}

CqemString* CqemStringTable::GetCell(DWORD row, DWORD column) const noexcept {
  CqemStringArray* strings = GetAt(row);
  return strings ? strings->GetAt(column) : nullptr;
}

CqemStringArray* CqemStringTable::AddRow() noexcept {
  try {
    auto row = std::make_unique<CqemStringArray>(m_dwColumnCount);
    CqemStringArray* added = row.get();
    m_rows.Add(std::move(row));
    return added;
  } catch (...) {
    qem::NoteCaught(__func__);
    // CqemException for too many columns, std::bad_alloc
    return nullptr;
  }
}

void CqemStringTable::DeleteAll() noexcept {
  while (m_rows.GetCount()) {
    const std::unique_ptr<CqemStringArray> last = std::move(m_rows[m_rows.GetCount() - 1]);
    m_rows.EraseRange(m_rows.end() - 1, m_rows.end());
  }
}

DWORD CqemStringTable::Append(CqemStringTable& other, bool move) noexcept {
  // Visiting positions below the other's current count would never end on the table itself.
  if (&other == this) return 0;
  DWORD result = QEM_S_OK;
  DWORD position = 0;
  try {
    while (position < other.m_rows.GetCount()) {
      std::unique_ptr<CqemStringArray>& slot = other.m_rows[position];
      if (!slot) return QEM_E_EXCEPTION;
      if (move) {
        // The place is made here before the row leaves the other table, so a failed growth
        // loses no row.
        m_rows.Add(nullptr);
        m_rows[m_rows.GetCount() - 1] = std::move(slot);
        other.m_rows.EraseRange(other.m_rows.begin() + position,
                                other.m_rows.begin() + position + 1);
        result = 1;
      } else {
        auto row = std::make_unique<CqemStringArray>(0);
        if (!CqemSucceeded(row->Assign(*slot))) return QEM_E_MEMORY;
        m_rows.Add(std::move(row));
        result = QEM_S_OK;
        ++position;
      }
    }
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  return result;
}
