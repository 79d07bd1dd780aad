// CqemIdRecordList<Record>: the owning list under names, general names, extensions and statements.
#pragma once

#include <memory>
#include <utility>

#include "core/base/mem_buffer.h"
#include "platform/os/types.h"

// Records in the order they were added; the list deletes them from the last one down.
// Records that carry a suite id answer GetId(), and then the list finds them by id.
template <class Record>
class CqemIdRecordList {
 public:
  CqemIdRecordList() = default;
  CqemIdRecordList(const CqemIdRecordList&) = delete;
  CqemIdRecordList& operator=(const CqemIdRecordList&) = delete;
  virtual ~CqemIdRecordList() { DeleteAll(); }

  void DeleteAll() noexcept {
    while (m_records.GetCount()) {
      std::unique_ptr<Record> last = std::move(m_records[m_records.GetCount() - 1]);
      m_records.EraseRange(m_records.end() - 1, m_records.end());
    }
  }

  DWORD GetCount() const noexcept { return m_records.GetCount(); }
  // The record at index (still the list's), null past the end.
  Record* GetAt(DWORD index) const noexcept {
    return index < m_records.GetCount() ? m_records[index].get() : nullptr;
  }

  // Appends a new record and hands it out (still the list's). Throws std::bad_alloc.
  Record& AddNew() {
    auto record = std::make_unique<Record>();
    Record& added = *record;
    m_records.Add(std::move(record));
    return added;
  }
  // Takes the record over. Throws std::bad_alloc (the record is then deleted).
  void Add(std::unique_ptr<Record> record) { m_records.Add(std::move(record)); }

  // Removes the record at index, moving the later ones down: 1 with the record handed to out
  // (deleted without out), or -1 for an index outside the list.
  LONG RemoveAt(LONG index, std::unique_ptr<Record>* out = nullptr) noexcept {
    if (index < 0 || static_cast<DWORD>(index) >= m_records.GetCount()) return -1;
    std::unique_ptr<Record> removed = std::move(m_records[static_cast<DWORD>(index)]);
    m_records.EraseRange(m_records.begin() + index, m_records.begin() + index + 1);
    if (out) *out = std::move(removed);
    return 1;
  }

  // The number of records with the id; out (optional) gets the n-th of them (0-based), null
  // when there are not that many.
  DWORD FindNthById(LONG id, Record** out, WORD n) const noexcept requires
      requires(const Record& r) {
    r.GetId();
  }
  {
    if (out) *out = nullptr;
    DWORD count = 0;
    for (const auto& record : m_records) {
      if (record->GetId() != id) continue;
      if (count == n && out) *out = record.get();
      ++count;
    }
    return count;
  }

 private:
  CqemMemBuffer<std::unique_ptr<Record>> m_records;
};
