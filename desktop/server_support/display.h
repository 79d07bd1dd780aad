// The Qt platform of a desktop server started where no display is: the offscreen one, so the
// server works headless (a job through the host, the tray for its clients) instead of aborting.
#pragma once

#include <cstdlib>

namespace qem::desktop {

// Before the QApplication: without DISPLAY, WAYLAND_DISPLAY and a chosen QT_QPA_PLATFORM, picks
// "offscreen" (which the servers' children then inherit).
inline void PreferOffscreenWithoutDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace qem::desktop
