// The verifier's window: offscreen for its rows, status text and picture; the staged program on
// a private X server for the window a person sees.
#include "tender/tools/pelmocheck/check_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include <QApplication>
#include <QLabel>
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
  pelmocheck::setLanguage("en");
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
  x.Screenshot((dir / "window.png").string());
  EXPECT_GT(fs::file_size(dir / "window.png"), 1000u);
  x.CloseWindow(window);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get().exitCode, 0);
}

}  // namespace
