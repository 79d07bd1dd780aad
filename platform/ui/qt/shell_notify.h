// Notification-area icons (Shell_NotifyIconA) on Qt's tray icons, and the taskbar's pseudo window.
//
// Each (window, id) pair is one QSystemTrayIcon, owned by the GUI thread (message_pump.h); calls
// from other threads run there through RunOnGuiThread. A press on the icon posts the record's
// callback message to its window: wParam the id, lParam WM_LBUTTONDOWN for the left button,
// WM_RBUTTONDOWN for the right one. An icon added while no tray host runs is kept and docks
// when one appears. The tip is cut to at most 127 bytes, never inside a UTF-8 character, and is
// always shown as plain text (Qt would render a text that looks like HTML).
// Failures return FALSE and set the last error: ERROR_INVALID_PARAMETER (null record, unknown
// size or message, NIM_ADD of an existing or NIM_MODIFY/NIM_DELETE of a missing icon),
// ERROR_INVALID_THREAD_ID (no GUI thread yet).
#pragma once

#include <string>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_INFO 0x00000010u  // a balloon: szInfoTitle over szInfo, shown for uTimeout ms

struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  UINT uTimeout;
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;

// The size Windows callers set (the record of shell 5.0); sizeof(NOTIFYICONDATAA) is accepted too.
inline constexpr DWORD kNotifyIconDataSize = 488;

QEM_PLATFORM_API BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) noexcept;

namespace platform::ui {

// The tool tip of the icon (window, id) as Qt holds it, and whether it is visible; for tests.
// false when there is no such icon.
QEM_PLATFORM_API bool NotifyIconState(HWND window, UINT id, std::string* tip, bool* visible);
// The last balloon (NIF_INFO) of the icon (window, id); false when there is no such icon.
QEM_PLATFORM_API bool NotifyIconBalloon(HWND window, UINT id, std::string* title,
                                        std::string* text);
// The screen rectangle of the icon (window, id) as docked; empty when it is not docked.
QEM_PLATFORM_API RECT NotifyIconRect(HWND window, UINT id);

// The pseudo window of class "Shell_TrayWnd" of this process (made on first call, on the GUI
// thread), so that FindWindowA("Shell_TrayWnd", ...) finds a taskbar; GetWindowRect answers its
// rectangle (system_metrics.h). Null when there is no GUI thread.
QEM_PLATFORM_API HWND TaskbarWindow();
// The taskbar's screen rectangle: on the xcb platform the top-level X window (a child of the
// root) under a docked icon of this process, else (0, 0, 8, 8), which callers take for "no
// taskbar known".
QEM_PLATFORM_API RECT TaskbarRect();

}  // namespace platform::ui
