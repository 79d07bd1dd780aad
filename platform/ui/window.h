// Window classes and windows: creation, destruction, properties and look-up across the session.
//
// A window handle is a 32-bit number, even, never 0, unique in the user's session and equal in
// every process of it (held in the HWND pointer type). A session registry in the runtime folder
// maps it to the owning process and thread, the class name and the title, so IsWindow,
// FindWindowA, GetClassNameA, GetWindowTextA and GetWindowThreadProcessId answer for windows of
// other processes too; windows of processes that have ended are dropped when looked up.
// Nothing is drawn: styles are kept and returned, positions and sizes are ignored.
// Windows are top-level (parent null, not WS_CHILD), children (WS_CHILD with a parent) or
// message-only (parent HWND_MESSAGE). Broadcasts and FindWindowA see top-level windows only.
// Class names are case-insensitive and belong to the process; the class atom is the session's
// atom for the name (the value RegisterWindowMessageA gives for it). hInstance is kept, not
// compared. A window belongs to the thread that created it; when that thread ends, its windows
// are removed without messages.
// Failures return 0 / FALSE / NULL and set the last error:
//   ERROR_INVALID_PARAMETER       null or bad argument, class name of 256 bytes or more
//   ERROR_INVALID_WINDOW_HANDLE   not a live window of the session
//   ERROR_ACCESS_DENIED           the call needs a window of this process (or thread)
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

// ERROR_CLASS_ALREADY_EXISTS when the process has a class of that name.
QEM_PLATFORM_API ATOM RegisterClassA(const WNDCLASSA* lpWndClass) noexcept;
// As RegisterClassA; cbSize must be sizeof(WNDCLASSEXA).
QEM_PLATFORM_API ATOM RegisterClassExA(const WNDCLASSEXA* lpWndClassEx) noexcept;
// ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while windows of the class live.
// lpClassName may be MAKEINTATOM(atom).
QEM_PLATFORM_API BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) noexcept;

// Sends WM_NCCREATE (FALSE ends the creation) and WM_CREATE (-1 destroys the window again);
// lParam of both is a CREATESTRUCTA carrying lpParam. hWndParent: null (top-level),
// HWND_MESSAGE (message-only) or a window of the session. The first window of a process starts
// its message socket and the SIGTERM hook (session_end.h).
// Errors: ERROR_CANNOT_FIND_WND_CLASS, ERROR_TLW_WITH_WSCHILD (WS_CHILD without a parent),
// ERROR_INVALID_WINDOW_HANDLE (bad parent), ERROR_NOT_ENOUGH_QUOTA (session table full).
QEM_PLATFORM_API HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                      DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                      HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                      LPVOID lpParam) noexcept;
inline HWND CreateWindowA(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                          int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                          HINSTANCE hInstance, LPVOID lpParam) noexcept {
  return CreateWindowExA(0, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent,
                         hMenu, hInstance, lpParam);
}

// Sends WM_DESTROY, destroys the window's children, then sends WM_NCDESTROY; the window's
// timers, queued messages and pending sent messages go with it (senders get 0).
// Only the owning thread may destroy a window: ERROR_ACCESS_DENIED otherwise.
QEM_PLATFORM_API BOOL DestroyWindow(HWND hWnd) noexcept;

// WM_NCCREATE -> TRUE, WM_CLOSE -> DestroyWindow, WM_QUERYENDSESSION -> TRUE, WM_SETTEXT
// stores the title (TRUE), WM_GETTEXT / WM_GETTEXTLENGTH read it; anything else -> 0.
QEM_PLATFORM_API LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept;
// Calls lpPrevWndFunc (a procedure replaced through GWLP_WNDPROC); 0 when it is null.
QEM_PLATFORM_API LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                         LPARAM lParam) noexcept;

// Windows of this process only (ERROR_ACCESS_DENIED for others). nIndex: GWLP_USERDATA,
// GWLP_WNDPROC, GWLP_ID, GWLP_HINSTANCE, GWLP_HWNDPARENT (read only), GWL_STYLE, GWL_EXSTYLE,
// or a byte offset into the cbWndExtra bytes (ERROR_INVALID_INDEX past their end).
// Both clear the last error on success, so a stored 0 can be told from a failure.
QEM_PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) noexcept;
QEM_PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) noexcept;

// Sends WM_SETTEXT (across processes too; the text is copied); null means "".
QEM_PLATFORM_API BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) noexcept;
// Copies the stored title (at most nMaxCount - 1 bytes, NUL added) and returns its length.
// Titles of other processes' windows are seen up to 255 bytes.
QEM_PLATFORM_API int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) noexcept;
// The class name of any window of the session, truncated like GetWindowTextA.
QEM_PLATFORM_API int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) noexcept;

// TRUE for a live window of any process of the session.
QEM_PLATFORM_API BOOL IsWindow(HWND hWnd) noexcept;

// Top-level windows of the session by class (name or MAKEINTATOM) and/or title, both
// case-insensitive; a null argument matches anything. NULL with ERROR_SUCCESS when none.
QEM_PLATFORM_API HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) noexcept;
// hWndParent: null (top-level windows), HWND_MESSAGE (message-only windows) or a window (its
// children); the search starts after hWndChildAfter when that is given.
QEM_PLATFORM_API HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                    LPCSTR lpszWindow) noexcept;

// The native window (an X window id) that shows the window on the screen, so that another
// process can stack its own windows by it (a dialog kept above the window that asked for it).
// Set for windows of this process only (ERROR_ACCESS_DENIED otherwise); 0 names none.
QEM_PLATFORM_API BOOL SetWindowNativeId(HWND hWnd, unsigned long long nativeWindow) noexcept;
// The native window named for any window of the session: 0 when none was named (last error
// ERROR_SUCCESS) or for a bad window (ERROR_INVALID_WINDOW_HANDLE).
QEM_PLATFORM_API unsigned long long GetWindowNativeId(HWND hWnd) noexcept;

// The owning thread id (as gettid gives it); *lpdwProcessId gets the process id. 0 for a bad
// window.
QEM_PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) noexcept;

// Calls lpEnumFunc for each top-level window of the session (a snapshot taken first) until it
// returns FALSE; returns FALSE in that case.
QEM_PLATFORM_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) noexcept;
