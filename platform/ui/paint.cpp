// RedrawWindow and SetForegroundWindow as notifications to the window's procedure.
#include "platform/ui/paint.h"

#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

BOOL RedrawWindow(HWND hWnd, const RECT*, HRGN, UINT) noexcept {
  if (!hWnd) return TRUE;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendNotifyMessageA(hWnd, WM_PAINT, 0, 0);
}

BOOL SetForegroundWindow(HWND hWnd) noexcept {
  if (!hWnd || !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendNotifyMessageA(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
}
