// The GUI thread that RunOnGuiThread and MessageBoxA forward to.
#pragma once

#include "platform/os/types.h"

namespace platform::ui {

// Makes the calling thread the GUI thread: creates its call window (once per thread).
// false with the last error.
bool BecomeGuiThread();
// The GUI thread's id; 0 before BecomeGuiThread.
DWORD GuiThreadId();

}  // namespace platform::ui
