// The starter's hidden main window: its message loop's anchor and the session end's receiver.
//
// On WM_ENDSESSION with wParam exactly 1 the window tells the suite to quit: WM_QUIT to the
// kernel host's and the other generation's windows (platform/contract/window_classes.h), WM_ENDSESSION(0, 0) to
// the tray library's "SC_WND" window and the registered "Quillbox WM_QUIT Message" to every
// top-level window. Command 105 destroys the window, which ends the message loop.
#pragma once

#include "platform/ui/ui_types.h"

namespace qem::starter {

// Registers the class and creates the hidden window; null when either fails.
HWND CreateStarterWindow(HINSTANCE instance);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The quit notifications of a session end, in their order.
void SendQuitNotifications();

}  // namespace qem::starter
