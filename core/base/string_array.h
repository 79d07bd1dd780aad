// CqemStringArray: a fixed array of up to 255 byte strings.
#pragma once

#include <memory>

#include "core/base/byte_string.h"

class CqemStringArray {
 public:
  // count strings in the default state; throws CqemException (0xE100FFFC) above 255.
  explicit CqemStringArray(DWORD count);

  DWORD GetCount() const noexcept { return m_dwCount; }
  // Makes this array an equal copy of other: new storage when the counts differ, then each
  // string copied. 0x21000001; 0 for itself; 0xE100FFFA (array unchanged) when memory runs out.
  DWORD Assign(const CqemStringArray& other) noexcept;
  // The string at index, or null past the end.
  CqemString* GetAt(DWORD index) noexcept {
    return index < m_dwCount ? &m_strings[index] : nullptr;
  }
  const CqemString* GetAt(DWORD index) const noexcept {
    return index < m_dwCount ? &m_strings[index] : nullptr;
  }

 private:
  DWORD m_dwCount;
  std::unique_ptr<CqemString[]> m_strings;
};
