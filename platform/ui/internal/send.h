// Sending to one window, shared by the message functions, the window functions and session end.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/internal/session_registry.h"
#include "platform/ui/internal/thread_queue.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// Messages whose wParam or lParam point into the sender's memory.
inline bool CarriesPointer(UINT message) {
  return message == WM_CREATE || message == WM_NCCREATE || message == WM_SETTEXT ||
         message == WM_GETTEXT || message == WM_COPYDATA;
}

// Sends to one window and waits until the deadline (none: no limit). false with the last
// error: ERROR_INVALID_WINDOW_HANDLE, ERROR_TIMEOUT, ERROR_NOT_SUPPORTED.
bool SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                  std::optional<Clock::time_point> deadline, LRESULT& result);

// The top-level windows of the session, as broadcasts reach them.
std::vector<WindowEntry> TopLevelWindows();

}  // namespace platform::ui
