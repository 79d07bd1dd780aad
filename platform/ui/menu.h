// Menu handles: popup menus and their items, in this process.
//
// A menu is a token of the process's handle table (held in HMENU); its items are kept in order
// and read back as Windows does. Nothing is drawn here: the callers show menus themselves.
// A popup item holds its submenu's handle; DestroyMenu destroys the submenus it holds, as
// Windows does, and a submenu destroyed on its own leaves its parent item with a dead handle.
// Menus may be used from any thread of the process (one lock guards them all).
// Failures return 0 / FALSE / -1 and set the last error:
//   ERROR_INVALID_MENU_HANDLE     not a live menu of this process
//   ERROR_MENU_ITEM_NOT_FOUND     no item at that position or with that command id
//   ERROR_INVALID_PARAMETER       null or bad argument (a record size it does not know)
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

// AppendMenuA / item flags (the MF_ and MFT_/MFS_ values of Windows).
#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_UNCHECKED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u
#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_ENABLED 0x0000u
#define MFS_GRAYED 0x0003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE 0x0080u

// MENUITEMINFOA.fMask.
#define MIIM_STATE 0x0001u
#define MIIM_ID 0x0002u
#define MIIM_SUBMENU 0x0004u
#define MIIM_CHECKMARKS 0x0008u
#define MIIM_TYPE 0x0010u
#define MIIM_DATA 0x0020u
#define MIIM_STRING 0x0040u
#define MIIM_BITMAP 0x0080u
#define MIIM_FTYPE 0x0100u

// The WM_MENUCHAR answers.
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;  // not in the 44-byte record of Windows before 5.0
};
using LPMENUITEMINFOA = MENUITEMINFOA*;

// The record sizes Windows callers set: 44 bytes before Windows 2000 (no hbmpItem), 48 from it
// on. GetMenuItemInfoA accepts these two and sizeof(MENUITEMINFOA); with 44 it leaves hbmpItem.
inline constexpr UINT kMenuItemInfoSizeOld = 44;
inline constexpr UINT kMenuItemInfoSize = 48;

QEM_PLATFORM_API HMENU CreatePopupMenu() noexcept;
QEM_PLATFORM_API HMENU CreateMenu() noexcept;
// Destroys the menu and the submenus its popup items hold.
QEM_PLATFORM_API BOOL DestroyMenu(HMENU hMenu) noexcept;
QEM_PLATFORM_API BOOL IsMenu(HMENU hMenu) noexcept;

// uFlags: MF_STRING (lpNewItem the text, copied), MF_SEPARATOR, MF_POPUP (uIDNewItem the
// submenu's HMENU), with MF_GRAYED / MF_DISABLED / MF_CHECKED. A popup item's command id is 0
// (GetMenuItemID answers -1 for it).
QEM_PLATFORM_API BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem,
                                  LPCSTR lpNewItem) noexcept;
// Removes one item (MF_BYCOMMAND or MF_BYPOSITION) and destroys its submenu.
QEM_PLATFORM_API BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) noexcept;

QEM_PLATFORM_API int GetMenuItemCount(HMENU hMenu) noexcept;
// The command id at a position; -1 (as UINT) for a popup item, a separator's id (0) for it.
QEM_PLATFORM_API UINT GetMenuItemID(HMENU hMenu, int nPos) noexcept;
QEM_PLATFORM_API HMENU GetSubMenu(HMENU hMenu, int nPos) noexcept;
// Fills what fMask asks for. With MIIM_TYPE or MIIM_STRING and a null dwTypeData, cch gets the
// text's length; with a buffer, at most cch - 1 bytes and a NUL are copied and cch gets the
// copied length. MIIM_TYPE also gives the type bits (fType) as MIIM_FTYPE does.
QEM_PLATFORM_API BOOL GetMenuItemInfoA(HMENU hMenu, UINT uItem, BOOL fByPosition,
                                       LPMENUITEMINFOA lpmii) noexcept;
// Copies the item's text as GetWindowTextA does; the length copied.
QEM_PLATFORM_API int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax,
                                    UINT flags) noexcept;
// The item's state and type flags (MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR ...), or -1.
QEM_PLATFORM_API UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) noexcept;
// The item's previous MF_GRAYED | MF_DISABLED bits, or -1.
QEM_PLATFORM_API BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) noexcept;
// The item's previous MF_CHECKED bit, or -1.
QEM_PLATFORM_API DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) noexcept;
