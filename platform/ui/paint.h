// Repaint requests and raising windows: the two calls dialogs and their callers make of the
// desktop, passed to the window's own procedure (this layer draws nothing).
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

using HRGN = void*;

#define WM_ACTIVATE 0x0006u
#define WM_PAINT 0x000Fu
#define WA_ACTIVE 1

#define RDW_INVALIDATE 0x0001u
#define RDW_ERASE 0x0004u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u

// A window of the session: WM_PAINT reaches its procedure (SendNotifyMessageA: at once on its
// own thread, queued for another thread or process, so a caller never waits for a painter);
// the rectangle, region and flags are accepted and not looked at. A null window is the
// desktop, which the session's compositor draws: TRUE, nothing sent.
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not live.
QEM_PLATFORM_API BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate,
                                   UINT flags) noexcept;

// Asks the window to come to the front: WM_ACTIVATE with WA_ACTIVE reaches its procedure as
// RedrawWindow's WM_PAINT does; a window that shows a widget raises and activates it there.
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not live (also null).
QEM_PLATFORM_API BOOL SetForegroundWindow(HWND hWnd) noexcept;
