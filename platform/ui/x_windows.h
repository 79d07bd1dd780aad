// The X display's top-level windows of every program (not only the session's own windows):
// their class, title, visibility and process, and raising one above the others.
//
// Used where the suite watches windows of programs outside it (the other product generation's
// Java dialogs). The display is $DISPLAY; without one every call answers empty or false.
#pragma once

#include <string>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform::ui {

struct XTopLevel {
  unsigned long window = 0;   // the client window (the one with WM_CLASS)
  std::string resourceClass;  // WM_CLASS, its class part ("sun-awt-X11-XDialogPeer")
  std::string title;          // _NET_WM_NAME (UTF-8), else WM_NAME
  bool viewable = false;      // mapped and viewable
  DWORD processId = 0;        // _NET_WM_PID, 0 when not given
  bool hasChildren = false;   // the client window has child windows of its own
  bool dialog = false;        // transient for another window, or of the dialog window type
};

// The top-level client windows, bottom of the stack first.
QEM_PLATFORM_API std::vector<XTopLevel> ListXTopLevels();

// Puts the window (or its frame, under a window manager) on top of the stack and maps it.
QEM_PLATFORM_API bool RaiseXWindow(unsigned long window);

}  // namespace platform::ui
