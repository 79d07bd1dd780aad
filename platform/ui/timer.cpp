// Window and thread timers, kept in the calling thread's queue.
#include "platform/ui/timer.h"

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/window_table.h"
#include "platform/ui/window.h"

using namespace platform::ui;
using platform::Guarded;

namespace {

// A window given to SetTimer / KillTimer must belong to the calling thread.
bool TimerWindowValid(HWND hwnd) {
  if (!hwnd) return true;
  const auto handle = HandleOf(hwnd);
  auto window = handle ? ProcessState::Get().FindWindow(*handle) : nullptr;
  if (window && window->threadId == CurrentThreadId()) return true;
  SetLastError(window || IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) noexcept {
  return Guarded<UINT_PTR>(0, [&]() -> UINT_PTR {
    if (!TimerWindowValid(hWnd)) return 0;
    return CurrentQueue()->SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
  });
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!TimerWindowValid(hWnd)) return FALSE;
    if (!CurrentQueue()->KillTimer(hWnd, uIDEvent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return TRUE;
  });
}
