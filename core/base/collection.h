// CqemCollection: the untyped pointer collection on which the owning lists are built.
//
// It never deletes its elements; owning lists delete theirs, from the last down to the first.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/base/mem_buffer.h"
#include "core/base/result_codes.h"

class CqemCollection {
 public:
  CqemCollection() = default;
  virtual ~CqemCollection();

  // Appends the pointer; 0x21000001.
  DWORD Add(void* element);
  DWORD GetCount() const noexcept { return m_elements.GetCount(); }
  // The element at index: 0x21000001, or 0xE100FFF9 and null for an index at or past the count
  // (or a null out).
  DWORD GetAt(DWORD index, void** out) const noexcept;
  // Removes the element at index and closes the gap; 1, or -1 for a bad index.
  LONG RemoveAt(LONG index, void** out = nullptr);
  // Removes the first occurrence; 1, or -1 when absent.
  LONG Remove(const void* element);

#ifndef QEM_CONNECTOR_BUILD
  // Add; 0xE100FFF9 for a null pointer.
  DWORD AddNonNull(void* element);
  // Stores the pointer at index, growing with null pointers first. 0x21000001, or 0xE100FFFA
  // for an index the array cannot reach.
  DWORD SetAtGrow(DWORD index, void* element);
  // The first element whose leading 32-bit word equals id: 0x21000001, 0 when none,
  // 0xE100FFF9 for a null out. Every element must be a record that starts with its id.
  DWORD FindById(DWORD id, void** out) const noexcept;
  // The number of elements whose leading 32-bit word equals id; out (when not null) gets the
  // match whose place among the matches is position (0 for the first), null when there are
  // fewer matches. Null elements are skipped. Every element must start with its id.
  DWORD CountWithId(DWORD id, void** out, DWORD position) const noexcept;

  // The element whose name equals name: 0x21000001 with it in out. When none matches and bit 0
  // of flags is set, a new Record is loaded by that name (Record::LoadByName, a result above 0
  // and below 0x40000000 counts) and appended: 0x21000001. Otherwise 0. Every element must be a
  // Record with GetName(); a record that was appended belongs to the owning list.
  template <class Record>
  DWORD FindOrAdd(const CqemString& name, DWORD flags, Record** out);
#endif

 protected:
  CqemMemBuffer<void*> m_elements;
};

#ifndef QEM_CONNECTOR_BUILD
template <class Record>
DWORD CqemCollection::FindOrAdd(const CqemString& name, DWORD flags, Record** out) {
  if (!out) return QEM_E_NULL_POINTER;
  *out = nullptr;
  for (void* element : m_elements) {
    auto* record = static_cast<Record*>(element);
    if (record && record->GetName().IsEqual(name) > 0) {
      *out = record;
      return QEM_S_OK;
    }
  }
  if (!(flags & 1)) return 0;
  auto record = std::make_unique<Record>();
  const DWORD loaded = record->LoadByName(name);
  if (loaded == 0 || loaded >= 0x40000000u) return 0;
  Add(record.get());
  *out = record.release();
  return QEM_S_OK;
}
#endif
