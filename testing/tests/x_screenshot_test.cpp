// The in-process screenshot against ImageMagick's import of the same screen: every pixel equal.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

using qem::testing::RunCommand;

TEST(XScreenshot, EqualsImportOfTheSameScreenPixelForPixel) {
  if (RunCommand({"sh", "-c", "command -v Xvfb && command -v import && command -v compare"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or ImageMagick missing";
  qem::testing::XSession session(320, 200);
  // A window of three coloured bands and a grey one at an odd place, so that channels, rows and
  // columns that came out swapped or shifted show.
  ::Display* display = XOpenDisplay(session.Display().c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 17, 9, 250, 150, 0, 0,
                                            WhitePixel(display, screen));
  XMapWindow(display, window);
  XSync(display, False);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F3A11};
  for (int band = 0; band < 4; ++band) {
    XSetForeground(display, gc, colours[band]);
    XFillRectangle(display, window, gc, 10 + band * 55, 20 + band * 7, 50, 90);
  }
  XSync(display, False);

  const std::string ours = qem::testing::TempPath("ours.png");
  const std::string theirs = qem::testing::TempPath("theirs.png");
  session.Screenshot(ours);
  ASSERT_EQ(RunCommand({"import", "-window", "root", theirs}).exitCode, 0);
  const auto compared = RunCommand({"compare", "-metric", "AE", ours, theirs, "null:"});
  EXPECT_EQ(compared.output, "0") << "pixels that differ";
  const auto size = RunCommand({"identify", "-format", "%w %h", ours});
  EXPECT_EQ(size.output, "320 200");
  // The red band, by ImageMagick's reading of our file.
  const auto red = RunCommand({"convert", ours, "-format", "%[pixel:p{40,60}]", "info:"});
  EXPECT_EQ(red.output, "srgb(255,0,0)") << red.output;
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
