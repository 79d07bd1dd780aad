// The "SC_WND" class, its router and the routing table.
#include "desktop/tray_lib/msg_wnd.h"

#include <list>
#include <mutex>
#include <utility>

#include "platform/ui/window.h"

namespace {

// Connects window handles with C++ objects so that one static window procedure can serve many
// instances. The constructor registers the window class, Create adds a route once the window
// exists, and Router finds the object for a handle and calls it. All of them share one table
// behind one mutex.
struct Routing {
  std::mutex lock;  // held for look-ups only, never while a handler runs
  bool registered = false;
  HINSTANCE instance = nullptr;
  std::list<std::pair<HWND, CqemTrayMsgWnd*>> routes;
};

Routing& Routes() {
  static Routing routing;
  return routing;
}

}  // namespace

CqemTrayMsgWnd::CqemTrayMsgWnd(HINSTANCE instance) : m_hInstance(instance) {
  Routing& routing = Routes();
  std::lock_guard lock(routing.lock);
  if (routing.registered) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &CqemTrayMsgWnd::Router;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayWindowClass;
  // A failed registration leaves the flag false, so the next object constructed tries again.
  if (RegisterClassExA(&wc)) {
    routing.registered = true;
    routing.instance = instance;
  }
}

CqemTrayMsgWnd::~CqemTrayMsgWnd() {
  {
    Routing& routing = Routes();
    std::lock_guard lock(routing.lock);
    // The route goes before the window, so messages sent by DestroyWindow get 1 instead of
    // reaching a half-destroyed object.
    routing.routes.remove_if([this](const auto& entry) { return entry.second == this; });
  }
  if (m_hWnd) DestroyWindow(m_hWnd);
}

BOOL CqemTrayMsgWnd::Create() {
  // Messages sent during this call find no route and get 1, which WM_NCCREATE needs for creation
  // to go on.
  m_hWnd = CreateWindowExA(0, kTrayWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, m_hInstance,
                           nullptr);
  if (!m_hWnd) return FALSE;
  Routing& routing = Routes();
  std::lock_guard lock(routing.lock);
  routing.routes.emplace_front(m_hWnd, this);
  return TRUE;
}

LRESULT CqemTrayMsgWnd::HandleMessage(UINT, WPARAM, LPARAM) { return 1; }

std::size_t CqemTrayMsgWnd::RouteCount() {
  Routing& routing = Routes();
  std::lock_guard lock(routing.lock);
  return routing.routes.size();
}

LRESULT CALLBACK CqemTrayMsgWnd::Router(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CqemTrayMsgWnd* target = nullptr;
  {
    Routing& routing = Routes();
    std::lock_guard lock(routing.lock);
    for (const auto& [window, object] : routing.routes) {
      if (window == hwnd) {
        target = object;
        break;
      }
    }
  }
  // Runs after the lock is released: a handler may create or delete window objects, which take the
  // same non-recursive mutex.
  return target ? target->HandleMessage(message, wParam, lParam) : 1;
}
