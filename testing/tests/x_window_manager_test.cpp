// The window manager of the test desktop: it manages windows, keeps a transient window above
// its owner when the owner is raised, and tells which window is active.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/command.h"
#include "testing/desktop/x_session.h"

namespace {

// A mapped top-level window of the given name on `display` at the place the program asks for,
// transient for `owner` when given (the window manager may centre such a one on its owner).
Window MapNamedWindow(::Display* display, const char* name, int x, int y, int width,
                      Window owner = None) {
  const int screen = DefaultScreen(display);
  const int height = width / 2;
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                            static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0,
                                            WhitePixel(display, screen));
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(display, window, &hints);
  XStoreName(display, window, name);
  if (owner != None) XSetTransientForHint(display, window, owner);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

// Polls `ready` for up to five seconds.
template <typename Ready>
bool WithinFiveSeconds(Ready ready) {
  for (int i = 0; i < 100; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(XWindowManager, KeepsATransientAboveItsRaisedOwnerAndNamesTheActiveWindow) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v openbox"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or openbox missing";
  qem::testing::XSession session(800, 600);
  session.StartWindowManager();
  ASSERT_TRUE(session.WindowManagerRuns());
  ::Display* display = XOpenDisplay(session.Display().c_str());
  ASSERT_NE(display, nullptr);
  // The dialog lies below the owner's title bar, so a click there reaches the owner.
  const Window owner = MapNamedWindow(display, "qem-owner", 40, 60, 300);
  const Window other = MapNamedWindow(display, "qem-other", 420, 60, 300);
  const Window dialog = MapNamedWindow(display, "qem-dialog", 60, 300, 120, owner);
  ASSERT_TRUE(WithinFiveSeconds([&] { return session.StackingOrder().size() == 3; }));

  // A click on the owner's title bar raises it, and its transient with it.
  session.ClickTitleBar(other);
  ASSERT_TRUE(WithinFiveSeconds([&] { return session.StackedAbove(other, dialog); }));
  session.ClickTitleBar(owner);
  EXPECT_TRUE(WithinFiveSeconds([&] {
    return session.StackedAbove(dialog, owner) && session.StackedAbove(owner, other);
  })) << "the dialog must stay above its owner: " << [&] {
    std::string order;
    for (const unsigned long w : session.StackingOrder()) {
      const auto g = session.WindowGeometry(w);
      order += std::to_string(w) + "@" + std::to_string(g.x) + "," + std::to_string(g.y) + " ";
    }
    return order + "owner " + std::to_string(owner) + " other " + std::to_string(other) +
           " dialog " + std::to_string(dialog);
  }();
  EXPECT_NE(session.ActiveWindow(), 0UL);
  XDestroyWindow(display, dialog);
  XDestroyWindow(display, other);
  XDestroyWindow(display, owner);
  XCloseDisplay(display);
  session.StopWindowManager();
  EXPECT_FALSE(session.WindowManagerRuns());
}

}  // namespace
