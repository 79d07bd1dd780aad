// The message loop of processes without a UI, and the queue descriptor for outside event loops.
#include "platform/ui/message_loop.h"

#include "platform/ui/internal/window_table.h"
#include "platform/ui/message.h"
#include "platform/os/guard.h"

namespace platform {
namespace {

thread_local WaitingRepaint t_repaint = nullptr;
thread_local bool t_repainting = false;

}  // namespace

void SetWaitingRepaint(WaitingRepaint repaint) noexcept { t_repaint = repaint; }

bool HasWaitingRepaint() noexcept { return t_repaint != nullptr; }

bool RunWaitingRepaint() noexcept {
  if (!t_repaint) return false;
  if (t_repainting) return true;
  t_repainting = true;
  platform::Guarded<int>(0, [] {
    t_repaint();
    return 0;
  });
  t_repainting = false;
  return true;
}

int RunMessageLoop() noexcept {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return -1;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

int QueueEventFd() noexcept {
  return platform::Guarded<int>(-1, [] { return ui::CurrentQueue()->EventFd(); });
}

}  // namespace platform
