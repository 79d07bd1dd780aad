// Posting to a window of a known thread without a look-up per message.
#include "platform/ui/window_poster.h"

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/os/time.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/send.h"
#include "platform/ui/internal/window_table.h"

namespace platform {

WindowPoster WindowPoster::ForOwnWindow(HWND hwnd) noexcept {
  WindowPoster poster;
  Guarded<bool>(false, [&] {
    const auto handle = ui::HandleOf(hwnd);
    if (!handle) return false;
    const auto window = ui::ProcessState::Get().FindWindow(*handle);
    if (!window || window->threadId != ui::CurrentThreadId()) return false;
    poster.m_hwnd = hwnd;
    poster.m_window = window;
    poster.m_queue = window->queue;
    return true;
  });
  return poster;
}

BOOL WindowPoster::Post(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The checks of PostMessageA for a window of this process, less the look-up.
    if (ui::CarriesPointer(message)) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return FALSE;
    }
    const auto queue = m_queue.lock();
    if (!queue || m_window.expired()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    return queue->Post(MSG{m_hwnd, message, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE
                                                                                    : FALSE;
  });
}

}  // namespace platform
