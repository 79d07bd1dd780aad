// CPDFitemList: a list of values in order of addition (duplicates kept, never sorted). It owns
// its values only with the owns-items flag set, which no list of the library sets.
#pragma once

#include <cstddef>
#include <vector>

class CPDFvItem;

class CPDFitemList {
 public:
  CPDFitemList() = default;
  CPDFitemList(const CPDFitemList&) = delete;
  CPDFitemList& operator=(const CPDFitemList&) = delete;
  virtual ~CPDFitemList() { RemoveAll(); }

  void Add(CPDFvItem* item) { m_items.push_back(item); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // Null for an index out of range.
  CPDFvItem* GetAt(int i) const;
  // With the owns-items flag, deletes the items from the last to the first; then empties.
  void RemoveAll() noexcept;

  bool OwnsItems() const { return m_ownsItems; }
  void SetOwnsItems(bool owns) { m_ownsItems = owns; }

 private:
  bool m_ownsItems = false;
  std::vector<CPDFvItem*> m_items;
};
