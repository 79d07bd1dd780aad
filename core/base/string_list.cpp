// CqemStringList: owned copies, searched from the last entry down.
#include "core/base/string_list.h"

CqemStringList::~CqemStringList() { DeleteAll(); }

void CqemStringList::DeleteAll() noexcept {
  while (m_strings.GetCount()) {
    auto* last = m_strings.end() - 1;
    m_strings.EraseRange(last, last + 1);
  }
}

DWORD CqemStringList::GetAt(DWORD index, CqemString** out) const noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  *out = index < m_strings.GetCount() ? m_strings[index].get() : nullptr;
  return *out ? QEM_S_OK : QEM_E_NULL_POINTER;
}

DWORD CqemStringList::AddUnique(const CqemString& string) {
  if (IndexOf(string) >= 0) return 0;
  auto copy = std::make_unique<CqemString>();
  if (!CqemSucceeded(copy->SetBytes(string.GetData(), string.GetLength()))) return QEM_E_MEMORY;
  m_strings.Add(std::move(copy));
  return QEM_S_OK;
}

LONG CqemStringList::IndexOf(const CqemString& string) const noexcept {
  for (DWORD i = m_strings.GetCount(); i > 0; --i)
    if (m_strings[i - 1]->IsEqual(string)) return static_cast<LONG>(i - 1);
  return -1;
}
