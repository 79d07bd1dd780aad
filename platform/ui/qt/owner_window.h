// A dialog of this process shown for a window of another process (a session window handle a
// caller named): transient for the native window behind that handle, so a window manager keeps
// the dialog above that window and raises both together, and the window that asked is active
// again when the dialog closes.
#pragma once

#include <QWidget>

#include "platform/os/export.h"
#include "platform/ui/owner_window_scope.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// Call before the top-level dialog is shown; a null owner stands for OwnerWindowScope::Current()
// (owner_window_scope.h).
// Does nothing (false) for a dialog with a parent
// widget, an owner of this process or none, an owner whose native window nobody named, or a
// platform that is not X11. Lasts as long as the dialog.
QEM_PLATFORM_API bool BelongToOwnerWindow(QWidget& dialog, HWND owner);

// Asks the window manager to make the native window the active one (as a person's click on it
// in a task bar does); false without an X11 connection.
QEM_PLATFORM_API bool ActivateNativeWindow(unsigned long long nativeWindow);

// Asks the window manager to make the top-level dialog the active window as soon as it is on the
// screen (a request for a window not yet mapped goes unheard), also over another modal window
// that has the focus. Call before it is shown; once.
QEM_PLATFORM_API void ActivateWhenMapped(QWidget& dialog);

}  // namespace platform::ui
