// CqemStringList: an owning list of byte strings.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/base/mem_buffer.h"

class CqemStringList {
 public:
  CqemStringList() = default;
  CqemStringList(const CqemStringList&) = delete;
  CqemStringList& operator=(const CqemStringList&) = delete;
  virtual ~CqemStringList();

  // Deletes every string, from the last one down.
  void DeleteAll() noexcept;
  DWORD GetCount() const noexcept { return m_strings.GetCount(); }
  // The string at index (still the list's): 0x21000001, or 0xE100FFF9 and null for a bad index.
  DWORD GetAt(DWORD index, CqemString** out) const noexcept;
  // Adds a copy unless a string with the same bytes is listed: 0 when listed, else 0x21000001;
  // 0xE100FFFA when the copy cannot be made.
  DWORD AddUnique(const CqemString& string);
  // Index of the last entry with the same length and bytes, -1 when none.
  LONG IndexOf(const CqemString& string) const noexcept;

 private:
  CqemMemBuffer<std::unique_ptr<CqemString>> m_strings;
};
