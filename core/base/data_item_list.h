// CqemDataItemList: the owning list of numbered VARIANT data items that jobs carry.
#pragma once

#ifndef QEM_CONNECTOR_BUILD

#include <memory>

#include "core/base/mem_buffer.h"
#include "platform/automation/ole_types.h"

// One data item: a numbered VARIANT.
struct CqemDataItem {
  DWORD m_dwId = 0;
  VARIANT m_vValue;

  explicit CqemDataItem(DWORD id = 0) noexcept;
  CqemDataItem(const CqemDataItem&) = delete;
  CqemDataItem& operator=(const CqemDataItem&) = delete;
  ~CqemDataItem();

  // Clears the value (frees a BSTR, releases an interface) back to VT_EMPTY.
  void Clear() noexcept;
};

class CqemDataItemList {
 public:
  CqemDataItemList() = default;
  CqemDataItemList(const CqemDataItemList&) = delete;
  CqemDataItemList& operator=(const CqemDataItemList&) = delete;
  ~CqemDataItemList();

  DWORD GetCount() const noexcept { return m_items.GetCount(); }
  // Takes the item over: 0x21000001, 0xE100FFF9 for null. Throws std::bad_alloc (the item is
  // then deleted).
  DWORD AddItem(std::unique_ptr<CqemDataItem> item);
  // The first item with the id (still the list's): 0x21000001, 0 when none, 0xE100FFF9 for a
  // null out.
  DWORD FindItem(DWORD id, CqemDataItem** out) const noexcept;
  // Removes the items from the front: a VT_DISPATCH value's object is released, every value
  // cleared and every item deleted.
  void DeleteAll() noexcept;

 private:
  CqemMemBuffer<std::unique_ptr<CqemDataItem>> m_items;
};

#endif  // QEM_CONNECTOR_BUILD
