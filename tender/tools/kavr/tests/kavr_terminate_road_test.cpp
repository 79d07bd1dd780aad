// The staged kavr_terminate as a user meets it: on a private Xvfb, over the staged road
// (connector, job server, kernel host, tray) that a first job has started; its window found by
// its caption and photographed, "Ok" pressed with the keyboard; the kernel host and the tray
// must be gone from /proc, and the same button then closes the window.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/staged_road.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

struct TerminateWindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};

TerminateWindowPlace terminateWindowPlace() {
  const auto found = qem::testing::RunCommand(
      {"xdotool", "search", "--onlyvisible", "--name", "^KAVR Terminate$", "getwindowgeometry"});
  TerminateWindowPlace place;
  const auto at = found.output.find("Position: ");
  const auto size = found.output.find("Geometry: ");
  if (found.exitCode != 0 || at == std::string::npos || size == std::string::npos) return {};
  std::sscanf(found.output.c_str() + at + 10, "%d,%d", &place.x, &place.y);
  std::sscanf(found.output.c_str() + size + 10, "%dx%d", &place.width, &place.height);
  return place;
}

// The window's pixels in a screenshot, row by row.
std::vector<unsigned> windowPixels(const qem::testing::XSession& session, const std::string& name,
                                   const TerminateWindowPlace& place, int* dark) {
  const std::string shot = qem::testing::TempPath(name);
  session.Screenshot(shot);
  const QImage image(QString::fromStdString(shot));
  EXPECT_FALSE(image.isNull()) << shot;
  std::vector<unsigned> pixels;
  *dark = 0;
  for (int y = place.y; y < place.y + place.height && y < image.height(); ++y)
    for (int x = place.x; x < place.x + place.width && x < image.width(); ++x) {
      pixels.push_back(image.pixel(x, y));
      *dark += qGray(image.pixel(x, y)) < 80;
    }
  return pixels;
}

bool roadServersRun() {
  return !platform::FindSessionProcesses("qemSEMx.exe").empty() ||
         !platform::FindSessionProcesses("qemTray.exe").empty();
}

TEST(KavrTerminateRoad, OkEndsTheKernelHostAndTheTrayThenClosesTheWindow) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && "
                                            "command -v import"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  qem::testing::StagedRoad road(stage, (qem::testing::TestTempDir() / "road").string());
  // A first job (the soft token's card report) starts the road's servers.
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  ASSERT_FALSE(platform::FindSessionProcesses("qemSEMx.exe").empty());
  ASSERT_FALSE(platform::FindSessionProcesses("qemTray.exe").empty());

  // The road chose the offscreen platform for its own servers; the window belongs on Xvfb.
  platform::SpawnOptions options;
  options.environment = {"QT_QPA_PLATFORM=xcb"};
  HANDLE program = platform::SpawnProcess({stage + "/kavr_terminate"}, options);
  ASSERT_NE(program, nullptr);
  TerminateWindowPlace place;
  for (int i = 0; i < 200 && place.width == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    place = terminateWindowPlace();
  }
  ASSERT_GE(place.width, 261);
  ASSERT_GE(place.height, 120);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn
  int askingDark = 0;
  const auto asking = windowPixels(session, "kavr_asking.png", place, &askingDark);
  // The question and the button's text show as dark pixels on the window's light face.
  EXPECT_GT(askingDark, 60);

  session.Key("Return");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (roadServersRun() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(platform::FindSessionProcesses("qemSEMx.exe").empty()) << "the kernel host still runs";
  EXPECT_TRUE(platform::FindSessionProcesses("qemTray.exe").empty()) << "the tray still runs";

  // Done: the window stays with its new text until the button is pressed again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(WaitForSingleObject(program, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  int doneDark = 0;
  const auto done = windowPixels(session, "kavr_done.png", place, &doneDark);
  EXPECT_GT(doneDark, 60);
  EXPECT_NE(done, asking) << "the label did not change";

  session.Key("Return");
  EXPECT_EQ(WaitForSingleObject(program, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(program, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(program);
}

}  // namespace
