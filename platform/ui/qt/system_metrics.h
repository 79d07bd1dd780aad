// Screen metrics, system colours, the cursor position and window rectangles for drawing code.
//
// Colours are the defaults of Windows 7's classic scheme as COLORREF (0x00BBGGRR), the same on
// every machine, so pictures drawn with them can be compared. The screen metrics come from the
// primary screen (0 without a QGuiApplication); the menu check mark is 13 by 13 pixels.
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

using COLORREF = DWORD;
#define RGB(r, g, b) \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<COLORREF>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<COLORREF>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c) & 0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))

QEM_PLATFORM_API int GetSystemMetrics(int nIndex) noexcept;
// 0 for an index it does not know.
QEM_PLATFORM_API DWORD GetSysColor(int nIndex) noexcept;
// The mouse position in screen coordinates; FALSE without a QGuiApplication.
QEM_PLATFORM_API BOOL GetCursorPos(LPPOINT lpPoint) noexcept;
// The taskbar's pseudo window (shell_notify.h) answers the taskbar's rectangle; any other window
// of the session has no geometry here and answers (0, 0, 0, 0). FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that does not live.
QEM_PLATFORM_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) noexcept;

namespace platform::ui {
// Sends what Qt has queued for the display server now (the X connection on the xcb platform;
// nothing elsewhere), for animations that step without returning to the event loop.
QEM_PLATFORM_API void FlushDisplay() noexcept;
}  // namespace platform::ui
