// CqemNameNumberTable: a number of its own for each distinct name (the PDF writer's objects).
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

struct CqemNameNumberEntry {
  CqemString name;
  DWORD number = 0;
};

class CqemNameNumberTable final {
 public:
  // The number of the entry with exactly this name (byte-wise); else a new entry takes the
  // counter's value and the counter advances.
  DWORD GetNumber(const CqemString& name);
  // The number of the entry with this name, 0 when there is none.
  DWORD Find(const CqemString& name) const noexcept;
  void SetNextNumber(DWORD number) noexcept { m_dwNext = number; }
  void RemoveAll() noexcept { m_entries.clear(); }

 private:
  std::vector<CqemNameNumberEntry> m_entries;
  DWORD m_dwNext = 1;
};
