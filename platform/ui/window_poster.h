// Posting to one window again and again without looking it up each time.
//
// For the platform's own layers (the automation apartment's hidden window posts one message per
// batch of incoming calls). A poster is made on the window's own thread; Post then queues as
// PostMessageA would, from any thread, while the window lives, and fails with
// ERROR_INVALID_WINDOW_HANDLE once it has gone. A message posted while the window is being
// destroyed is dropped when it is dispatched, as one posted by PostMessageA at that moment.
#pragma once

#include <memory>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {
class ThreadQueue;
struct WindowObject;
}  // namespace platform::ui

namespace platform {

class QEM_PLATFORM_API WindowPoster final {
 public:
  WindowPoster() = default;  // posts nothing: Post fails

  // For hwnd, a window of the calling thread; an empty poster when it is not one.
  static WindowPoster ForOwnWindow(HWND hwnd) noexcept;

  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) const noexcept;

 private:
  HWND m_hwnd = nullptr;
  std::weak_ptr<ui::WindowObject> m_window;
  std::weak_ptr<ui::ThreadQueue> m_queue;
};

}  // namespace platform
