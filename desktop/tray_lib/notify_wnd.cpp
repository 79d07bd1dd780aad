// Routing icon notifications to the sinks of the pressed button.
#include "desktop/tray_lib/notify_wnd.h"

#include <vector>

#include "desktop/tray_lib/tray_sink.h"

// Turns the shell's callback, whose lParam carries the mouse message, into sink calls; matches are
// collected first, so a sink added by a handler does not disturb the running loop.
LRESULT CqemTrayNotifyWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kTrayCallbackMessage) return CqemTrayMsgWnd::HandleMessage(message, wParam, lParam);
  std::vector<CqemTraySink*> called;
  for (const auto& [mouseMessage, sink] : m_sinks)
    if (static_cast<LPARAM>(mouseMessage) == lParam) called.push_back(sink);
  for (CqemTraySink* sink : called) sink->OnNotify(wParam, lParam);
  return 0;
}
