// CPDFitemPool: the owner of every value of a document (or, in the viewer's mode, of a process).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "pdf/item.h"

class CPDFitemPool {
 public:
  CPDFitemPool() = default;
  CPDFitemPool(const CPDFitemPool&) = delete;
  CPDFitemPool& operator=(const CPDFitemPool&) = delete;
  ~CPDFitemPool() { DeleteAll(); }

  // Takes the value over; the pointer stays valid until DeleteAll.
  CPDFvItem* Add(std::unique_ptr<CPDFvItem> item);
  // Deletes every value, newest first; the pool is empty before the first is deleted.
  void DeleteAll() noexcept;
  std::size_t GetCount() const { return m_items.size(); }
  CPDFvItem* GetAt(std::size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<CPDFvItem>> m_items;
};
