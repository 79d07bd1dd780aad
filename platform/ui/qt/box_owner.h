// The window a box without an owner of its own belongs to, so a window manager keeps the box in
// front of what a person sees: without one Qt makes it transient for an unmapped leader window.
#pragma once

#include "platform/os/export.h"

class QWidget;

namespace platform::ui {

// The application's modal dialog, else its active window, else its first visible main window;
// null when none is shown. On the GUI thread.
QEM_PLATFORM_API QWidget* BoxOwner();

}  // namespace platform::ui
