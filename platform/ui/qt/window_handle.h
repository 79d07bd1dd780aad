// The session window handle that stands for a Qt top-level window of this process, for calls
// that name their window to another process (the kernel's dialogs then belong to that window).
#pragma once

#include <QWidget>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// The handle for the widget's top-level window: made on the first ask (on the GUI thread), it
// goes with the widget and names the widget's native window (SetWindowNativeId) whenever that
// changes. Null for no widget, off the GUI thread, or when no window could be made.
QEM_PLATFORM_API HWND WindowHandleFor(QWidget* widget);
// The handle for the window a person works in: the active top-level window, else the modal
// one in front, else the fallback's window, else the last visible top-level that is no popup;
// null when there is none.
QEM_PLATFORM_API HWND ActiveWindowHandle(QWidget* fallback = nullptr);
// From now on names the widget's native window as the one behind hwnd (a window of this
// process), as it is created, shown or changed; for windows a program makes itself.
QEM_PLATFORM_API void NameNativeWindow(HWND hwnd, QWidget& widget);

}  // namespace platform::ui
