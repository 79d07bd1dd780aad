// CPDFitemPool: the owner of every value of a document (or, in the viewer's mode, of a process).
//
// Values made by the pool (Make) live in its own memory blocks, so opening a document of
// thousands of objects costs no allocation per value; values made elsewhere can be handed over
// (Add). Either way they are destroyed newest first, and only by DeleteAll or the destructor.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "pdf/syntax/item.h"

class CPDFitemPool {
 public:
  CPDFitemPool() = default;
  CPDFitemPool(const CPDFitemPool&) = delete;
  CPDFitemPool& operator=(const CPDFitemPool&) = delete;
  ~CPDFitemPool() { DeleteAll(); }

  // A new value in the pool's memory; the pointer stays valid until DeleteAll.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    void* memory = Allocate(sizeof(T), alignof(T));
    T* item = new (memory) T(std::forward<Args>(args)...);
    m_items.push_back({item, true});
    return item;
  }
  // Takes a value made elsewhere over.
  CPDFvItem* Add(std::unique_ptr<CPDFvItem> item);
  // Deletes every value, newest first; the pool is empty before the first is deleted.
  void DeleteAll() noexcept;
  std::size_t GetCount() const { return m_items.size(); }
  CPDFvItem* GetAt(std::size_t i) const { return i < m_items.size() ? m_items[i].item : nullptr; }

 private:
  struct Entry {
    CPDFvItem* item;
    bool inBlock;  // made by Make: destroyed in place, its memory goes with the blocks
  };
  void* Allocate(std::size_t size, std::size_t alignment);

  std::vector<Entry> m_items;
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::size_t m_used = 0;  // bytes used of the last block
  std::size_t m_blockSize = 0;
};
