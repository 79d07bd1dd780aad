// Menu handles: items as appended, item information by position and by command, destruction.
#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/handles.h"
#include "platform/os/last_error.h"

namespace {

// Reads type, state, id, submenu and text of one item by position, with the given record size.
struct ItemRead {
  BOOL ok;
  MENUITEMINFOA info;
  std::string text;
};

// The record starts out with marked values, so a caller can tell a field the call wrote from one
// it left alone. info.dwTypeData points into this function's own buffer and is dead after the
// return; compare text, which is a copy.
ItemRead ReadItem(HMENU menu, UINT position, UINT size = kMenuItemInfoSize) {
  ItemRead read{};
  char buffer[260] = "untouched";
  read.info.cbSize = size;
  read.info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_DATA;
  read.info.dwTypeData = buffer;
  // cch goes in as the buffer's capacity, 260, and comes back as the length of the text: 5 for
  // "&Open".
  read.info.cch = sizeof buffer;
  read.info.hbmpItem = reinterpret_cast<HBITMAP>(0x1234);
  read.ok = GetMenuItemInfoA(menu, position, TRUE, &read.info);
  read.text = buffer;
  return read;
}

TEST(Menu, ItemsReadBackAsAppended) {
  // Taken before either menu exists, so the equal count at the end shows that destroying one menu
  // gave back both handles.
  const std::size_t before = platform::HandleCount();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 0x1801, "&Inner"));
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(menu && sub);
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 0x1600, "&Open"));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_GRAYED, 0x1700, "&Grey"));
  ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
  // With MF_POPUP the id argument carries the submenu's handle, and from here on the submenu
  // belongs to this menu.
  ASSERT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&More"));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_CHECKED, 0x1800, "E&xit"));
  EXPECT_EQ(GetMenuItemCount(menu), 5);

  struct Case {
    UINT position;
    UINT type, state, id;
    bool popup;
    const char* text;
  };
  // The flags given to AppendMenuA come back split up: MF_SEPARATOR as type, MF_GRAYED and
  // MF_CHECKED as state. The separator's empty text shows that the call overwrote "untouched".
  const Case kCases[] = {
      {0, MFT_STRING, 0, 0x1600, false, "&Open"},
      {1, MFT_STRING, MF_GRAYED, 0x1700, false, "&Grey"},
      {2, MFT_SEPARATOR, 0, 0, false, ""},
      {3, MFT_STRING, 0, 0, true, "&More"},
      {4, MFT_STRING, MF_CHECKED, 0x1800, false, "E&xit"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.position);
    const ItemRead read = ReadItem(menu, c.position);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.info.fType, c.type);
    EXPECT_EQ(read.info.fState, c.state);
    EXPECT_EQ(read.info.wID, c.id);
    EXPECT_EQ(read.info.hSubMenu, c.popup ? sub : nullptr);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.info.cch, std::string(c.text).size());
  }
  EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(menu, 3), sub);
  EXPECT_EQ(GetMenuState(menu, 0x1801, MF_BYCOMMAND), 0u) << "found through the submenu";
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), MF_POPUP);

  // The return value is the state before the change, so it still says grayed; the next line reads
  // the new state.
  EXPECT_EQ(EnableMenuItem(menu, 0x1700, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, 0x1700, MF_BYCOMMAND), 0u);

  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(sub)) << "a popup item's submenu goes with its menu";
  EXPECT_EQ(platform::HandleCount(), before);
}

TEST(Menu, RecordSizesAndFailures) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 7, "seven"));

  // The 44-byte record of old Windows has no hbmpItem: it stays as the caller left it.
  ItemRead old = ReadItem(menu, 0, kMenuItemInfoSizeOld);
  ASSERT_TRUE(old.ok);
  EXPECT_EQ(old.info.hbmpItem, reinterpret_cast<HBITMAP>(0x1234));

  MENUITEMINFOA info{};
  // 40 is not a size the call accepts. Item 0 exists, so the record size alone makes it fail.
  info.cbSize = 40;
  info.fMask = MIIM_ID;
  EXPECT_FALSE(GetMenuItemInfoA(menu, 0, TRUE, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  info.cbSize = kMenuItemInfoSize;
  // The only item is at position 0, so 1 is the first position past the end.
  EXPECT_FALSE(GetMenuItemInfoA(menu, 1, TRUE, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));

  // A short buffer gets the text cut; a null buffer the length.
  char small[4];
  info.fMask = MIIM_STRING;
  info.dwTypeData = small;
  info.cch = sizeof small;
  ASSERT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &info));
  // Four bytes hold three characters and the terminator.
  EXPECT_STREQ(small, "sev");
  info.dwTypeData = nullptr;
  ASSERT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &info));
  EXPECT_EQ(info.cch, 5u);

  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 1, "x"));
  // -1 tells a dead handle from an empty menu, which would count 0.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
}

}  // namespace
