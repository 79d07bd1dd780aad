// The verifier's window: offscreen for its rows, status text and picture; the staged program on
// a private X server for the window a person sees: its status picture's pixels and its icon.
#include "tender/tools/pelmocheck/check_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QTreeWidget>

#include "tender/tools/pelmocheck/verifier_texts.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

QApplication& PelmocheckOffscreenApp() {
  static int argc = 1;
  static char name[] = "pelmocheck_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The critical status picture's red (ec_critical_error.png) inside area of image.
int CriticalRedPixels(const QImage& image, const QRect& area) {
  int red = 0;
  for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
      red += (image.pixel(x, y) & 0xffffff) == 0xd02020u;
  return red;
}

TEST(PelmocheckDialog, ShowsEveryCheckedFileInOrder) {
  PelmocheckOffscreenApp();
  pelmocheck::setLanguage("de");
  const fs::path dir = qem::testing::FreshTempPath("dialog");
  fs::create_directories(dir);
  qem::testing::WriteWholeFile(dir / "liesmich.txt", "Hallo");
  pelmocheck::CheckDialog dialog(QString::fromStdString(dir.string()));
  dialog.checkFiles();
  EXPECT_EQ(dialog.windowTitle(), "pelmocheck");
  auto* list = dialog.findChild<QTreeWidget*>("results");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 8);
  EXPECT_EQ(list->headerItem()->text(0), "Dateiname");
  EXPECT_EQ(list->topLevelItem(0)->text(0), "tenmark");
  EXPECT_EQ(list->topLevelItem(0)->text(1), "Datei nicht gefunden!");
  EXPECT_EQ(list->topLevelItem(7)->text(0), "liesmich.txt");
  EXPECT_EQ(list->topLevelItem(7)->text(1), "Signatur nicht gefunden");
  EXPECT_EQ(dialog.findChild<QLabel*>("status")->text(), "Kritischer Fehler, bitte sehen Sie im Handbuch nach!");
  EXPECT_NE(dialog.findChild<QLabel*>("ec_critical_error.png"), nullptr);
  // The picture is the program's own: drawn in the result area, and the window has its icon.
  dialog.show();
  QApplication::processEvents();
  EXPECT_GT(
      CriticalRedPixels(dialog.grab().toImage(), QRect(0, 0, dialog.width(), dialog.height())),
      1000);
  EXPECT_FALSE(dialog.windowIcon().isNull());
  dialog.hide();
  pelmocheck::setLanguage("en");
}

// The window's rectangle on the screen (xdotool's geometry).
QRect WindowArea(unsigned long window) {
  const auto shape =
      qem::testing::RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  int x = 0, y = 0, width = 0, height = 0;
  std::istringstream lines(shape.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
  }
  return QRect(x, y, width, height);
}

TEST(PelmocheckWindow, OpensWithoutSilentAndClosesByItsButton) {
  const fs::path dir = qem::testing::FreshTempPath("window");
  fs::create_directories(dir);
  qem::testing::XSession x;
  auto run = std::async(std::launch::async, [&] {
    return qem::testing::RunCommand({"env", "-u", "QT_QPA_PLATFORM", QEM_PELMOCHECK_PROGRAM, dir.string()});
  });
  const unsigned long window = x.WaitForWindow("^pelmocheck$");
  if (window == 0) {
    // Say what the program said when it showed no window (it may have ended on its own).
    const bool ended = run.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const auto result = ended ? run.get() : qem::testing::CommandResult{};
    FAIL() << "no pelmocheck window within 30 s; "
           << (ended ? "it ended with " + std::to_string(result.exitCode) + ": " + result.output
                     : std::string("it still runs"));
  }
  // An empty folder: the critical picture beside the status, and the window's icon.
  const std::string shot = (dir / "window.png").string();
  int red = 0;
  for (int i = 0; i < 50 && red == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.Screenshot(shot);
    red = CriticalRedPixels(QImage(QString::fromStdString(shot)), WindowArea(window));
  }
  EXPECT_GT(red, 1000) << shot;
  const auto icon =
      qem::testing::RunCommand({"xprop", "-id", std::to_string(window), "_NET_WM_ICON"});
  EXPECT_EQ(icon.output.find("not found"), std::string::npos) << icon.output;
  x.CloseWindow(window);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get().exitCode, 0);
}

}  // namespace
