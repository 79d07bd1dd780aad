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
};

}  // namespace qem::testing
