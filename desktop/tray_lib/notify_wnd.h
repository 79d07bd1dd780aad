// CqemTrayNotifyWnd: the hidden window of one notification icon; turns the icon's callback
// message into calls of the sinks registered for that mouse message, in registration order.
#pragma once

#include <list>
#include <utility>

#include "desktop/tray_lib/msg_wnd.h"

class CqemTrayNotifyIcon;
class CqemTraySink;

// The callback message of every tray icon.
inline constexpr UINT kTrayCallbackMessage = 4702;

class CqemTrayNotifyWnd final : public CqemTrayMsgWnd {
 public:
  explicit CqemTrayNotifyWnd(HINSTANCE instance) : CqemTrayMsgWnd(instance) {}

  // 4702: calls OnNotify of every sink whose message equals lParam and answers 0; anything else
  // answers 1. A sink may run a modal loop; the sinks called are those registered at the start.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  void AddSink(UINT mouseMessage, CqemTraySink* sink) { m_sinks.emplace_back(mouseMessage, sink); }
  void SetOwner(CqemTrayNotifyIcon* owner) noexcept { m_pOwner = owner; }
  CqemTrayNotifyIcon* GetOwner() const noexcept { return m_pOwner; }

 private:
  CqemTrayNotifyIcon* m_pOwner = nullptr;
  std::list<std::pair<UINT, CqemTraySink*>> m_sinks;  // sinks not owned
};
