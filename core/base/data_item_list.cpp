// Owning list of data items; the list is the only owner of its items.
#include "core/base/data_item_list.h"

#ifndef QEM_CONNECTOR_BUILD

#include "core/base/result_codes.h"
#include "platform/automation/variant.h"

CqemDataItem::CqemDataItem(DWORD id) noexcept : m_dwId(id) { VariantInit(&m_vValue); }

CqemDataItem::~CqemDataItem() { Clear(); }

void CqemDataItem::Clear() noexcept { VariantClear(&m_vValue); }

CqemDataItemList::~CqemDataItemList() { DeleteAll(); }

DWORD CqemDataItemList::AddItem(std::unique_ptr<CqemDataItem> item) {
  if (!item) return QEM_E_NULL_POINTER;
  m_items.Add(std::move(item));
  return QEM_S_OK;
}

DWORD CqemDataItemList::FindItem(DWORD id, CqemDataItem** out) const noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  *out = nullptr;
  for (const auto& item : m_items) {
    if (item->m_dwId != id) continue;
    *out = item.get();
    return QEM_S_OK;
  }
  return 0;
}

void CqemDataItemList::DeleteAll() noexcept {
  // From the front, as items were added; VariantClear releases a VT_DISPATCH object.
  while (m_items.GetCount() > 0) {
    const std::unique_ptr<CqemDataItem> first = std::move(m_items[0]);
    m_items.EraseRange(m_items.begin(), m_items.begin() + 1);
  }
}

#endif  // QEM_CONNECTOR_BUILD
