// The GUI thread that RunOnGuiThread (and so MessageBoxA) forwards to.
#pragma once

namespace platform::ui {

// Makes the calling thread the GUI thread: creates its call window (once per thread).
// false with the last error.
bool BecomeGuiThread();

}  // namespace platform::ui
