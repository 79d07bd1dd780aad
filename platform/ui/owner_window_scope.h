// The window a thread works for: what its dialogs and boxes without an owner of their own belong to.
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// While it lives on its thread, a dialog or message box that thread shows without an owner of
// its own belongs to `owner` (the window a caller named for the work the thread does for it).
class QEM_PLATFORM_API OwnerWindowScope final {
 public:
  explicit OwnerWindowScope(HWND owner) noexcept;
  ~OwnerWindowScope();
  OwnerWindowScope(const OwnerWindowScope&) = delete;
  OwnerWindowScope& operator=(const OwnerWindowScope&) = delete;
  // The innermost scope's window on this thread, null outside any.
  static HWND Current() noexcept;

 private:
  HWND m_previous;
};

}  // namespace platform::ui
