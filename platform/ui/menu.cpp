// Menu handles as tokens of the handle table; one lock for all menus of the process.
#include "platform/ui/menu.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"

namespace {

// Keeps each menu as a vector of items behind a handle-table token, and answers the menu calls by
// turning the handle into a shared Menu, finding the item and reading or changing it in place.
// Submenus are linked by handle, not by pointer, so each step down looks the token up again and
// may meet a dead one. Calls that touch items hold the one lock from look-up to return, because
// Locate gives a raw pointer into the vector, which an append or delete could invalidate.
struct MenuItem {
  UINT type = MFT_STRING;  // MFT_STRING or MFT_SEPARATOR
  UINT state = 0;          // MF_GRAYED, MF_DISABLED, MF_CHECKED, MFS_HILITE
  UINT id = 0;
  HMENU subMenu = nullptr;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  HBITMAP bitmap = nullptr;
  ULONG_PTR data = 0;
  std::string text;
};

class Menu final : public platform::HandleObject {
 public:
  // The index is the item's position, so a deletion moves the later items down by one.
  std::vector<MenuItem> items;
};

// Not recursive: the exported functions take it once, and Find, Locate and Destroy rely on that
// instead of locking again.
std::mutex& MenuLock() {
  static std::mutex lock;
  return lock;
}

// Undoes the widening in NewMenu; a handle made there fits in 32 bits, so the cast loses nothing
// of it.
DWORD Token(HMENU menu) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(menu));
}

// The menu behind a handle, or null with ERROR_INVALID_MENU_HANDLE.
std::shared_ptr<Menu> Find(HMENU menu) {
  auto found = platform::HandleGet<Menu>(Token(menu));
  if (!found) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return found;
}

// The item by position or by command id (searching submenus too, as Windows does), or null
// with ERROR_MENU_ITEM_NOT_FOUND.
MenuItem* Locate(Menu& menu, UINT item, bool byPosition, int depth = 0) {
  // A position counts in this menu alone, and may name a separator or a popup item.
  if (byPosition) {
    if (item < menu.items.size()) return &menu.items[item];
  } else {
    for (auto& entry : menu.items) {
      // Popup items and separators keep id 0, so without these tests a search for command 0 would
      // stop at them.
      if (!entry.subMenu && entry.type != MFT_SEPARATOR && entry.id == item) return &entry;
    }
    // Submenus come in a second pass: an id in this menu wins even when a popup before it holds
    // the same id. The depth limit ends the walk should the handles form a ring.
    if (depth < 16) {
      for (auto& entry : menu.items) {
        if (!entry.subMenu) continue;
        if (auto sub = platform::HandleGet<Menu>(Token(entry.subMenu)))
          if (MenuItem* found = Locate(*sub, item, false, depth + 1)) return found;
      }
    }
  }
  // A submenu searched in vain sets this even when a later one has the item, so the last error
  // counts only after a null result.
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return nullptr;
}

// Needs no menu lock, since no other thread knows the handle yet. Exceptions must stop here: one
// leaving a noexcept function ends the process.
HMENU NewMenu() noexcept {
  try {
    const DWORD token = platform::HandleInsert(std::make_shared<Menu>());
    return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(token));
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Erases the menu and, depth first, the submenus its items hold. Called under the lock.
void Destroy(HMENU handle, int depth) {
  auto menu = platform::HandleGet<Menu>(Token(handle));
  if (!menu) return;
  // Erased before going down, so a ring leading back to this handle finds nothing and stops. The
  // local shared_ptr keeps the items readable meanwhile.
  platform::HandleErase(Token(handle));
  if (depth >= 16) return;
  for (const auto& entry : menu->items)
    if (entry.subMenu) Destroy(entry.subMenu, depth + 1);
}

// State and type bits do not overlap, so they share one word; a grayed, checked popup gives 0x01 |
// 0x08 | 0x10 = 0x19.
UINT StateFlags(const MenuItem& item) {
  UINT flags = item.state | item.type;
  if (item.subMenu) flags |= MF_POPUP;
  return flags;
}

}  // namespace

HMENU CreatePopupMenu() noexcept { return NewMenu(); }
HMENU CreateMenu() noexcept { return NewMenu(); }

BOOL DestroyMenu(HMENU hMenu) noexcept {
  std::lock_guard lock(MenuLock());
  // Destroy is silent about a dead handle, so Find comes first to set the error.
  if (!Find(hMenu)) return FALSE;
  Destroy(hMenu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU hMenu) noexcept {
  return platform::HandleGet<Menu>(Token(hMenu)) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu) return FALSE;
  try {
    MenuItem item;
    item.state = uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    // Tested before MF_POPUP, so a separator wins when both are set; MF_STRING is 0 and can only
    // be the remaining case.
    if (uFlags & MF_SEPARATOR) {
      item.type = MFT_SEPARATOR;
    } else if (uFlags & MF_POPUP) {
      // The id parameter carries the submenu's handle here, and the item's own id stays 0.
      item.subMenu = reinterpret_cast<HMENU>(uIDNewItem);
      if (!platform::HandleGet<Menu>(Token(item.subMenu))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
      }
    } else {
      item.id = static_cast<UINT>(uIDNewItem);
    }
    if (!(uFlags & MF_SEPARATOR) && lpNewItem) item.text = lpNewItem;
    menu->items.push_back(std::move(item));
    return TRUE;
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu) return FALSE;
  // By command id only this menu's own items count here; enough for the suite's callers.
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& entry = menu->items[i];
    const bool match = (uFlags & MF_BYPOSITION) ? i == uPosition
                                                : (!entry.subMenu && entry.id == uPosition);
    if (!match) continue;
    // Copied out first: erase ends the life of what entry refers to.
    const HMENU sub = entry.subMenu;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(i));
    if (sub) Destroy(sub, 0);
    return TRUE;
  }
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return FALSE;
}

int GetMenuItemCount(HMENU hMenu) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  // -1 tells a bad handle from an empty menu, which gives 0.
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu || nPos < 0) return static_cast<UINT>(-1);
  const MenuItem* item = Locate(*menu, static_cast<UINT>(nPos), true);
  // The stored 0 of a popup item would pass for a command id.
  if (!item || item->subMenu) return static_cast<UINT>(-1);
  return item->id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu || nPos < 0) return nullptr;
  const MenuItem* item = Locate(*menu, static_cast<UINT>(nPos), true);
  // Null also stands for an item without a submenu; only a missing item sets the last error in
  // Locate.
  return item ? item->subMenu : nullptr;
}

BOOL GetMenuItemInfoA(HMENU hMenu, UINT uItem, BOOL fByPosition, LPMENUITEMINFOA lpmii) noexcept {
  if (!lpmii || (lpmii->cbSize != kMenuItemInfoSizeOld && lpmii->cbSize != kMenuItemInfoSize &&
                 lpmii->cbSize != sizeof(MENUITEMINFOA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu) return FALSE;
  const MenuItem* item = Locate(*menu, uItem, fByPosition != FALSE);
  if (!item) return FALSE;
  const UINT mask = lpmii->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) lpmii->fType = item->type;
  if (mask & MIIM_STATE) lpmii->fState = item->state;
  if (mask & MIIM_ID) lpmii->wID = item->id;
  if (mask & MIIM_SUBMENU) lpmii->hSubMenu = item->subMenu;
  if (mask & MIIM_CHECKMARKS) {
    lpmii->hbmpChecked = item->checked;
    lpmii->hbmpUnchecked = item->unchecked;
  }
  if (mask & MIIM_DATA) lpmii->dwItemData = item->data;
  // The shorter record ends before hbmpItem, so writing it would touch memory past the caller's
  // record.
  if ((mask & MIIM_BITMAP) && lpmii->cbSize != kMenuItemInfoSizeOld) lpmii->hbmpItem = item->bitmap;
  if (mask & (MIIM_TYPE | MIIM_STRING)) {
    const UINT length = static_cast<UINT>(item->text.size());
    // The zero test also protects the unsigned cch - 1 below from wrapping. With the text "Open"
    // and cch 3, two bytes and a NUL are written and cch becomes 2.
    if (!lpmii->dwTypeData || lpmii->cch == 0) {
      lpmii->cch = length;
    } else {
      const UINT copied = std::min(length, lpmii->cch - 1);
      std::memcpy(lpmii->dwTypeData, item->text.data(), copied);
      lpmii->dwTypeData[copied] = '\0';
      lpmii->cch = copied;
    }
  }
  return TRUE;
}

int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu) return 0;
  const MenuItem* item = Locate(*menu, uIDItem, (flags & MF_BYPOSITION) != 0);
  if (!item) return 0;
  if (!lpString || cchMax <= 0) return static_cast<int>(item->text.size());
  // One byte is kept for the NUL: cchMax 1 copies nothing and returns 0, as an empty text does.
  const int copied = std::min(static_cast<int>(item->text.size()), cchMax - 1);
  std::memcpy(lpString, item->text.data(), static_cast<std::size_t>(copied));
  lpString[copied] = '\0';
  return copied;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu) return static_cast<UINT>(-1);
  const MenuItem* item = Locate(*menu, uId, (uFlags & MF_BYPOSITION) != 0);
  return item ? StateFlags(*item) : static_cast<UINT>(-1);
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  // -1 is a nonzero BOOL, so callers must compare with it; 0 means the item was enabled before.
  if (!menu) return -1;
  MenuItem* item = Locate(*menu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0);
  if (!item) return -1;
  const UINT previous = item->state & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together and the rest stay: state 0x09 with uEnable 0x02 becomes 0x0A,
  // and 0x01 is returned.
  item->state = (item->state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) noexcept {
  std::lock_guard lock(MenuLock());
  auto menu = Find(hMenu);
  if (!menu) return static_cast<DWORD>(-1);
  MenuItem* item = Locate(*menu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0);
  if (!item) return static_cast<DWORD>(-1);
  const DWORD previous = item->state & MF_CHECKED;
  // Masking uCheck keeps MF_BYPOSITION out of the stored state; without MF_CHECKED in it the mark
  // is cleared.
  item->state = (item->state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}
