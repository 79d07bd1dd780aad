// CPDFitemPool: values in order of creation, deleted newest first.
#include "pdf/item_pool.h"

#include <utility>

CPDFvItem* CPDFitemPool::Add(std::unique_ptr<CPDFvItem> item) {
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

void CPDFitemPool::DeleteAll() noexcept {
  std::vector<std::unique_ptr<CPDFvItem>> doomed;
  doomed.swap(m_items);
  while (!doomed.empty()) doomed.pop_back();  // value destructors do not throw
}
