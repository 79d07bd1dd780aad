// The staged ShowKernelVersion as a user starts it: on a private Xvfb, over a private
// installation of the staged kernel; its window found by its caption, photographed, and closed
// with the keyboard.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

bool ToolsPresent() {
  return qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && "
                                               "command -v import"}).exitCode == 0;
}

// The window's place: left, top, width, height (xdotool); all 0 when none shows.
struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};

Place WindowNamed(const std::string& name) {
  const auto found = qem::testing::RunCommand(
      {"xdotool", "search", "--onlyvisible", "--name", name, "getwindowgeometry"});
  Place place;
  const auto at = found.output.find("Position: ");
  const auto size = found.output.find("Geometry: ");
  if (found.exitCode != 0 || at == std::string::npos || size == std::string::npos) return {};
  std::sscanf(found.output.c_str() + at + 10, "%d,%d", &place.x, &place.y);
  std::sscanf(found.output.c_str() + size + 10, "%dx%d", &place.width, &place.height);
  return place;
}

TEST(VersionProgram, ShowsItsDialogOnTheDesktopAndEndsWithTheButton) {
  if (!ToolsPresent()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  qem::testing::TempFolder install("installation");
  fs::create_directories(install.path());
  fs::copy_file(QEM_STAGED_KERNEL, install.File("qemSEMk.so"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", &key), ERROR_SUCCESS);
  const std::string folder = install.path().string();
  RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  setenv("LANG", "en_GB.UTF-8", 1);
  unsetenv("QT_QPA_PLATFORM");

  HANDLE program = platform::SpawnProcess({QEM_VERSION_PROGRAM}, {});
  ASSERT_NE(program, nullptr);
  Place place;
  for (int i = 0; i < 200 && place.width == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    place = WindowNamed("Varentek Quillbox: Version");
  }
  ASSERT_GT(place.width, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn
  const std::string shot = qem::testing::TempPath("version.png");
  session.Screenshot(shot);
  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  // Text shows as dark pixels on the dialog's light face: the labels, the three fields' texts
  // and the button.
  int dark = 0;
  for (int y = place.y; y < place.y + place.height && y < image.height(); ++y)
    for (int x = place.x; x < place.x + place.width && x < image.width(); ++x)
      dark += qGray(image.pixel(x, y)) < 80;
  EXPECT_GT(dark, 400) << shot;

  session.Key("Return");
  EXPECT_EQ(WaitForSingleObject(program, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(program, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(program);
}

}  // namespace
