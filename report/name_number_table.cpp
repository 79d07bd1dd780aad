// Names and their numbers, in the order they were first asked for.
#include "report/name_number_table.h"

DWORD CqemNameNumberTable::GetNumber(const CqemString& name) {
  if (const DWORD known = Find(name)) return known;
  m_entries.push_back({name, m_dwNext});
  return m_dwNext++;
}

DWORD CqemNameNumberTable::Find(const CqemString& name) const noexcept {
  for (const CqemNameNumberEntry& entry : m_entries)
    if (entry.name.IsEqual(name)) return entry.number;
  return 0;
}
