// Data-item list: items found by id, values cleared and objects released when the list goes.
#include "core/base/data_item_list.h"

#include <gtest/gtest.h>

#include <memory>

#ifndef QEM_CONNECTOR_BUILD

#include "platform/automation/bstr.h"
#include "platform/automation/dispatch_object.h"

namespace {

// Exercises the data-item list through its whole life: items go in by unique pointer, are looked
// up by id, and are dropped by DeleteAll or by the list's destructor. Probe gives the second test
// a COM object whose reference count shows whether a dropped item let go of its dispatch value.
class Probe final : public platform::DispatchObject {
 public:
  Probe() : DispatchObject("DataItemListTest") {}
};

TEST(DataItemList, FindsItemsByIdAndRefusesNull) {
  CqemDataItemList list;
  EXPECT_EQ(list.AddItem(nullptr), 0xE100FFF9u);
  auto first = std::make_unique<CqemDataItem>(0x4201);
  first->m_vValue.vt = VT_I4;
  first->m_vValue.lVal = 7;
  ASSERT_EQ(list.AddItem(std::move(first)), 0x21000001u);
  auto owned = std::make_unique<CqemDataItem>(0x4204);
  // The raw pointer is taken before the move empties owned, so the search result can be compared
  // with the very object added.
  CqemDataItem* second = owned.get();
  second->m_vValue.vt = VT_BSTR;
  second->m_vValue.bstrVal = SysAllocString(u"response");
  ASSERT_EQ(list.AddItem(std::move(owned)), 0x21000001u);

  CqemDataItem* found = nullptr;
  EXPECT_EQ(list.FindItem(0x4204, &found), 0x21000001u);
  EXPECT_EQ(found, second);
  // found still points at second here, so the null check shows that a failed search resets the
  // output.
  EXPECT_EQ(list.FindItem(0x9999, &found), 0u);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(list.FindItem(0x4201, nullptr), 0xE100FFF9u);
  list.DeleteAll();
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(DataItemList, DeletingTheListReleasesDispatchValues) {
  auto object = platform::MakeComObject<Probe>();
  IDispatch* dispatch = object.Get();
  {
    CqemDataItemList list;
    auto item = std::make_unique<CqemDataItem>(0xF0010001);
    item->m_vValue.vt = VT_DISPATCH;
    // This reference belongs to the item: the count goes from 1 to 2, and must be 1 again once the
    // list is gone.
    dispatch->AddRef();
    item->m_vValue.pdispVal = dispatch;
    ASSERT_EQ(list.AddItem(std::move(item)), 0x21000001u);
  }
  // Only our own reference is left: one more AddRef/Release pair shows the count.
  EXPECT_EQ(dispatch->AddRef(), 2u);
  EXPECT_EQ(dispatch->Release(), 1u);
}

}  // namespace

#endif  // QEM_CONNECTOR_BUILD
