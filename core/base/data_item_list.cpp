// Owning list of data items; the list is the only owner of its items.
#include "core/base/data_item_list.h"

#ifndef QEM_CONNECTOR_BUILD

#include "platform/automation/variant.h"

CqemDataItem::CqemDataItem(DWORD id) noexcept : m_dwId(id) { VariantInit(&m_vValue); }

CqemDataItem::~CqemDataItem() { Clear(); }

void CqemDataItem::Clear() noexcept { VariantClear(&m_vValue); }

CqemDataItemList::~CqemDataItemList() { DeleteAll(); }

DWORD CqemDataItemList::AddItem(CqemDataItem* item) { return AddNonNull(item); }

DWORD CqemDataItemList::FindItem(DWORD id, CqemDataItem** out) const noexcept {
  void* found = nullptr;
  const DWORD rv = FindById(id, out ? &found : nullptr);
  if (out) *out = static_cast<CqemDataItem*>(found);
  return rv;
}

void CqemDataItemList::DeleteAll() noexcept {
  // From the front, as items were added; VariantClear releases a VT_DISPATCH object.
  while (GetCount() > 0) {
    void* element = nullptr;
    RemoveAt(0, &element);
    delete static_cast<CqemDataItem*>(element);
  }
}

#endif  // QEM_CONNECTOR_BUILD
