// What the Qt platform a program runs on can do for its windows. The offscreen platform (tests,
// headless runs) has no window stacking and no notification area; a call that needs one does
// nothing there but warn, so the suite does not make it.
#pragma once

#include "platform/os/export.h"

class QWidget;

namespace platform::ui {

// Whether top-level windows can be raised: false on the offscreen and minimal platforms and
// without a QGuiApplication.
QEM_PLATFORM_API bool PlatformRaisesWindows() noexcept;

// Whether a notification area can appear: on the xcb platform only (a tray started later is
// still found there).
QEM_PLATFORM_API bool PlatformCanHaveTray() noexcept;

// QWidget::raise where it can work: a child widget always, a window where the platform raises
// windows.
QEM_PLATFORM_API void RaiseWindow(QWidget& widget);

}  // namespace platform::ui
