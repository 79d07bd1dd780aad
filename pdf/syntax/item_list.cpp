// CPDFitemList: index access and clearing.
#include "pdf/syntax/item_list.h"

#include "pdf/syntax/item.h"

// Checks indexes before access and, on clearing, deletes the values only when the list owns them;
// otherwise just the pointers are dropped.
CPDFvItem* CPDFitemList::GetAt(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= m_items.size()) return nullptr;
  return m_items[static_cast<std::size_t>(i)];
}

void CPDFitemList::RemoveAll() noexcept {
  if (m_ownsItems) {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) delete *it;  // owned only here
  }
  m_items.clear();
}
