// CqemTrayMsgWnd: a hidden window of class "SC_WND" whose messages go to its object through a
// process-wide routing table.
//
// Every message to a window of the class is answered by the routed object's HandleMessage, or 1
// when the window has no entry (also during its creation); the default window procedure is never
// called, so the starter's WM_ENDSESSION gets 1. Deleting the object removes its entry and
// destroys its window (on its own thread; from another thread the window stays, unrouted).
#pragma once

#include <cstddef>

#include "platform/ui/ui_types.h"

inline constexpr const char* kTrayWindowClass = "SC_WND";

class CqemTrayMsgWnd {
 public:
  // Registers the class "SC_WND" once per process, with this instance.
  explicit CqemTrayMsgWnd(HINSTANCE instance);
  virtual ~CqemTrayMsgWnd();
  CqemTrayMsgWnd(const CqemTrayMsgWnd&) = delete;
  CqemTrayMsgWnd& operator=(const CqemTrayMsgWnd&) = delete;

  // Creates the window (no title, no style, no parent) and enters it at the front of the
  // routing table. FALSE when the window cannot be created.
  BOOL Create();
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND GetSafeHwnd() const noexcept { return m_hWnd; }
  HINSTANCE GetInstance() const noexcept { return m_hInstance; }

  // Number of routing entries (tests check nothing is left behind).
  static std::size_t RouteCount();

 private:
  static LRESULT CALLBACK Router(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE m_hInstance = nullptr;
  HWND m_hWnd = nullptr;
};
