// The verifier's window: offscreen for its rows, status text and picture; the staged program on
// a private X server for the window a person sees: its status picture's pixels and its icon.
#include "tender/tools/pelmocheck/check_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QTreeWidget>

#include "tender/tools/pelmocheck/status_pictures.h"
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

// The critical status picture's red inside area of image.
int CriticalRedPixels(const QImage& image, const QRect& area) {
  int red = 0;
  for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
      red += (image.pixel(x, y) & 0xffffff) == pelmocheck::kCriticalRed;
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
  EXPECT_NE(dialog.findChild<QLabel*>("ec_critical_error"), nullptr);
  // The picture is the program's own: drawn in the result area, and the window has its icon.
  dialog.show();
  QApplication::processEvents();
  EXPECT_GT(
      CriticalRedPixels(dialog.grab().toImage(), QRect(0, 0, dialog.width(), dialog.height())),
      600);
  EXPECT_FALSE(dialog.windowIcon().isNull());
  dialog.hide();
  pelmocheck::setLanguage("en");
}

// What a pixel of a picture is: transparent, white (a sign), the disc's colour, or else.
enum class Ink { kClear, kWhite, kDisc, kOther };
Ink InkAt(const QImage& image, double fx, double fy, QRgb disc) {
  const QRgb pixel = image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
  if (qAlpha(pixel) < 40) return Ink::kClear;
  if ((pixel & 0xffffff) == 0xffffff) return Ink::kWhite;
  if ((pixel & 0xffffff) == (disc & 0xffffff)) return Ink::kDisc;
  return Ink::kOther;
}

// Each picture shows its sign: the check mark's short and long stroke and a free centre top,
// the cross's centre and both diagonals with free middle edges, the exclamation mark's bar and
// dot with a gap between; the magnifier's light lens in a ring, its handle to the lower right.
// Drawn smooth, not flat two-colour squares: transparent corners and more than a few colours.
TEST(PelmocheckPictures, EachShowsItsSign) {
  PelmocheckOffscreenApp();
  using P = std::pair<double, double>;
  const struct {
    const char* name;
    QImage image;
    QRgb disc;
    std::vector<P> white, notWhite;
  } kPictures[] = {
      {"check mark", pelmocheck::okPicture().toImage(), pelmocheck::kOkGreen,
       {{0.30, 0.54}, {0.44, 0.68}, {0.60, 0.50}, {0.72, 0.32}},
       {{0.50, 0.25}, {0.25, 0.30}, {0.70, 0.75}}},
      {"exclamation mark", pelmocheck::problemsPicture().toImage(), pelmocheck::kProblemAmber,
       {{0.50, 0.30}, {0.50, 0.50}, {0.50, 0.75}},
       {{0.50, 0.65}, {0.30, 0.50}, {0.70, 0.50}}},
      {"cross", pelmocheck::criticalPicture().toImage(), pelmocheck::kCriticalRed,
       {{0.50, 0.50}, {0.35, 0.35}, {0.65, 0.65}, {0.65, 0.35}, {0.35, 0.65}},
       {{0.50, 0.25}, {0.25, 0.50}, {0.75, 0.50}, {0.50, 0.75}}},
  };
  for (const auto& p : kPictures) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(p.image.size(), QSize(pelmocheck::kStatusPictureSize, pelmocheck::kStatusPictureSize));
    for (const auto& [x, y] : p.white) EXPECT_EQ(InkAt(p.image, x, y, p.disc), Ink::kWhite) << x << "," << y;
    for (const auto& [x, y] : p.notWhite) EXPECT_EQ(InkAt(p.image, x, y, p.disc), Ink::kDisc) << x << "," << y;
    for (const auto& [x, y] : std::vector<P>{{0.02, 0.02}, {0.97, 0.02}, {0.02, 0.97}, {0.97, 0.97}})
      EXPECT_EQ(InkAt(p.image, x, y, p.disc), Ink::kClear) << "a disc, not a square";
    std::set<QRgb> colours;
    for (int y = 0; y < p.image.height(); ++y)
      for (int x = 0; x < p.image.width(); ++x) colours.insert(p.image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << "smooth edges";
  }
  for (const int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    const QImage glass = pelmocheck::magnifierPicture(size).toImage();
    const QColor lens = glass.pixelColor(static_cast<int>(0.39 * size), static_cast<int>(0.45 * size));
    EXPECT_GT(lens.lightness(), 180) << "a light lens";
    const QColor ring = glass.pixelColor(static_cast<int>(0.39 * size), static_cast<int>(0.11 * size));
    EXPECT_LT(ring.lightness(), 110) << "a dark ring";
    EXPECT_GT(ring.alpha(), 200);
    const QColor handle = glass.pixelColor(static_cast<int>(0.78 * size), static_cast<int>(0.78 * size));
    EXPECT_GT(handle.alpha(), 200) << "the handle to the lower right";
    EXPECT_LT(handle.lightness(), 120);
    EXPECT_LT(glass.pixelColor(static_cast<int>(0.85 * size), static_cast<int>(0.1 * size)).alpha(), 40)
        << "nothing to the upper right";
    EXPECT_LT(glass.pixelColor(static_cast<int>(0.1 * size), static_cast<int>(0.85 * size)).alpha(), 40)
        << "nothing to the lower left";
  }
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
  EXPECT_GT(red, 600) << shot;
  const auto icon =
      qem::testing::RunCommand({"xprop", "-id", std::to_string(window), "_NET_WM_ICON"});
  EXPECT_EQ(icon.output.find("not found"), std::string::npos) << icon.output;
  x.CloseWindow(window);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get().exitCode, 0);
}

}  // namespace
