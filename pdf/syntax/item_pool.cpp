// CPDFitemPool: values in order of creation, in blocks of memory, deleted newest first.
#include "pdf/syntax/item_pool.h"

#include <algorithm>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

void* CPDFitemPool::Allocate(std::size_t size, std::size_t alignment) {
  std::size_t at = (m_used + alignment - 1) / alignment * alignment;
  if (m_blocks.empty() || at + size > m_blockSize) {
    m_blockSize = std::max(kBlockSize, size + alignment);
    m_blocks.push_back(std::make_unique<std::byte[]>(m_blockSize));
    at = 0;
  }
  m_used = at + size;
  return m_blocks.back().get() + at;
}

CPDFvItem* CPDFitemPool::Add(std::unique_ptr<CPDFvItem> item) {
  m_items.push_back({item.get(), false});
  return item.release();  // owned through the entry from here on
}

void CPDFitemPool::DeleteAll() noexcept {
  std::vector<Entry> doomed;
  doomed.swap(m_items);
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  blocks.swap(m_blocks);
  m_used = 0;
  m_blockSize = 0;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    if (it->inBlock) {
      it->item->~CPDFvItem();  // value destructors do not throw
    } else {
      delete it->item;  // the one owner of a value handed over with Add
    }
  }
}
