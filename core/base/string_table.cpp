// CqemStringTable: owned rows in a pointer collection; moves and copies between tables.
#include "core/base/string_table.h"
#include "core/base/guard.h"

#include <memory>
#include <new>

CqemStringTable::~CqemStringTable() { DeleteAll(); }

CqemStringArray* CqemStringTable::GetAt(DWORD index) const noexcept {
  void* row = nullptr;
  if (!CqemSucceeded(m_rows.GetAt(index, &row))) return nullptr;
  return static_cast<CqemStringArray*>(row);
}

CqemString* CqemStringTable::GetCell(DWORD row, DWORD column) const noexcept {
  CqemStringArray* strings = GetAt(row);
  return strings ? strings->GetAt(column) : nullptr;
}

CqemStringArray* CqemStringTable::AddRow() noexcept {
  try {
    auto row = std::make_unique<CqemStringArray>(m_dwColumnCount);
    m_rows.Add(row.get());
    return row.release();
  } catch (...) {
    qem::NoteCaught(__func__);
    // CqemException for too many columns, std::bad_alloc
    return nullptr;
  }
}

void CqemStringTable::DeleteAll() noexcept {
  for (DWORD i = m_rows.GetCount(); i > 0; --i) {
    void* row = nullptr;
    m_rows.RemoveAt(static_cast<LONG>(i - 1), &row);
    delete static_cast<CqemStringArray*>(row);
  }
}

DWORD CqemStringTable::Append(CqemStringTable& other, bool move) noexcept {
  // Visiting positions below the other's current count would never end on the table itself.
  if (&other == this) return 0;
  DWORD result = QEM_S_OK;
  DWORD position = 0;
  try {
    while (position < other.m_rows.GetCount()) {
      void* slot = nullptr;
      const DWORD fetched = other.m_rows.GetAt(position, &slot);
      if (!CqemSucceeded(fetched)) return fetched;
      if (!slot) return QEM_E_EXCEPTION;
      if (move) {
        // Added here before it leaves the other table, so a failed growth loses no row.
        m_rows.Add(slot);
        result = static_cast<DWORD>(other.m_rows.RemoveAt(static_cast<LONG>(position)));
      } else {
        auto row = std::make_unique<CqemStringArray>(0);
        if (!CqemSucceeded(row->Assign(*static_cast<const CqemStringArray*>(slot)))) return QEM_E_MEMORY;
        m_rows.Add(row.get());
        row.release();
        result = fetched;
        ++position;
      }
    }
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  return result;
}
