// CqemDataItemList: the owning list of numbered VARIANT data items that jobs carry.
#pragma once

#ifndef QEM_CONNECTOR_BUILD

#include "core/base/collection.h"
#include "platform/automation/ole_types.h"

// One data item: the id is the record's leading word, so CqemCollection::FindById finds it.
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

class CqemDataItemList : public CqemCollection {
 public:
  CqemDataItemList() = default;
  CqemDataItemList(const CqemDataItemList&) = delete;
  CqemDataItemList& operator=(const CqemDataItemList&) = delete;
  ~CqemDataItemList() override;

  // Takes the item over (AddNonNull): 0x21000001, 0xE100FFF9 for null.
  DWORD AddItem(CqemDataItem* item);
  // The first item with the id (still the list's): 0x21000001, 0 when none, 0xE100FFF9 for a
  // null out.
  DWORD FindItem(DWORD id, CqemDataItem** out) const noexcept;
  // Removes the items from the front: a VT_DISPATCH value's object is released, every value
  // cleared and every item deleted.
  void DeleteAll() noexcept;
};

#endif  // QEM_CONNECTOR_BUILD
