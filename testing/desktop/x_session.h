// XSession: a private X server (Xvfb) for one test program, with an optional trayer panel and
// the xdotool helpers that click and type, and screenshots of it.
//
// Xvfb picks a free display itself (-displayfd); DISPLAY is set for this process and every
// helper started from it, and DBUS_SESSION_BUS_ADDRESS names a bus that does not exist, so Qt
// docks its tray icons by XEmbed (and libdbus gives up at once instead of autolaunching). The trayer panel spans the bottom edge (24 pixels high). Everything started is
// stopped by the destructor (SIGTERM, SIGKILL after a grace period), also after a failed
// assertion. Throws std::runtime_error when Xvfb or trayer do not come up.
#pragma once

#include <string>
#include <vector>

namespace qem::testing {

class XSession final {
 public:
  // Starts Xvfb with one screen of width x height x 24.
  XSession(int width = 1024, int height = 768);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& Display() const noexcept { return m_display; }
  int Width() const noexcept { return m_width; }
  int Height() const noexcept { return m_height; }

  // Starts trayer as a full-width bottom panel and waits until it owns the tray selection.
  void StartTray();
  void StopTray() noexcept;
  bool TrayRuns() const noexcept { return m_trayer > 0; }
  static constexpr int kTrayHeight = 24;

  // Starts openbox as the window manager (decorations, stacking, focus as a person's desktop
  // has them) and waits until it has taken the screen (_NET_SUPPORTING_WM_CHECK on the root).
  // Its configuration lies in a private folder, so the machine's own settings play no part.
  void StartWindowManager();
  void StopWindowManager() noexcept;
  bool WindowManagerRuns() const noexcept { return m_windowManager > 0; }
  // What the window manager says: the active window (_NET_ACTIVE_WINDOW, 0 for none) and the
  // managed windows bottom to top (_NET_CLIENT_LIST_STACKING). Without a window manager both
  // are empty.
  unsigned long ActiveWindow() const;
  std::vector<unsigned long> StackingOrder() const;
  // True when `upper` lies above `lower` in the stacking order (both managed).
  bool StackedAbove(unsigned long upper, unsigned long lower) const;
  // The window that has the keyboard focus (XGetInputFocus), 0 for none.
  unsigned long FocusWindow() const;
  // The window's place on the root window (its client area, without decorations).
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry WindowGeometry(unsigned long window) const;
  // A left click on the window's title bar, as a person raises a window (needs the window
  // manager's decorations).
  void ClickTitleBar(unsigned long window) const;

  // xdotool: moves the pointer to (x, y) and clicks button (1 left, 3 right).
  void Click(int x, int y, int button) const;
  void MoveTo(int x, int y) const;
  // xdotool key names ("Escape", "Left", "a").
  void Key(const std::string& name) const;
  // The root window into a PNG file, as ImageMagick's import takes it.
  void Screenshot(const std::string& path) const;

  // The first window whose name matches the regular expression (xdotool search --name), once
  // it is there; 0 after timeoutMs. The default leaves room for a sanitized program started while
  // the whole suite runs (its first window has taken over 10 s there).
  unsigned long WaitForWindow(const std::string& namePattern, int timeoutMs = 30000) const;
  // The window's name (xdotool getwindowname); "" when it is gone.
  std::string WindowName(unsigned long window) const;
  // What a window manager's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW (Xlib).
  void CloseWindow(unsigned long window) const;

 private:
  int m_width;
  int m_height;
  std::string m_display;
  int m_xvfb = -1;
  int m_trayer = -1;
  int m_windowManager = -1;
  std::string m_windowManagerHome;
};

}  // namespace qem::testing
