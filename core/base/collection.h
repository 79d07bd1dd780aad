// CqemCollection: the untyped pointer collection on which the owning lists are built.
//
// It never deletes its elements; owning lists delete theirs, from the last down to the first.
#pragma once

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
#endif

 protected:
  CqemMemBuffer<void*> m_elements;
};
