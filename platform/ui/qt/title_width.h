// A window wide enough for its title: a window manager cuts a title wider than the window it
// heads ("Varen... Viewer"), so a small dialog takes at least the width of its title in a bold
// face plus what the title bar holds beside it (icon, three buttons, margins).
#pragma once

#include "platform/os/export.h"

class QString;
class QWidget;

namespace platform::ui {

// What a title bar takes beside its text, in pixels.
inline constexpr int kTitleBarExtras = 140;

// Raises the window's minimum width to fit `title`; an empty title stands for the one the
// window shows: its own, else the program's display name. Never lowers it. A QMessageBox (which
// sets its own size when shown) gets a layout row that wide; call it once its texts are set.
QEM_PLATFORM_API void FitWindowTitle(QWidget& window, const QString& title);

}  // namespace platform::ui
