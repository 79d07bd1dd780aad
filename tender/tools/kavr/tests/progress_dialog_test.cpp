// The termination window on the offscreen platform: asking, running (button disabled, bar
// moving, a second click ignored), done (bar at 0, the same button closes the window).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "tender/tools/kavr/progress_dialog.h"
#include "tender/tools/kavr/terminate_environment.h"

namespace {

QApplication& offscreenApplication() {
  static int argc = 1;
  static char name[] = "kavr_terminate_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *application;
}

// Handles events until the condition holds or timeoutMs passed.
template <class Condition>
bool pumpUntil(Condition condition, int timeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A run that lasts until the test lets it end.
struct HeldRun {
  std::mutex mutex;
  std::condition_variable released;
  bool free = false;
  std::atomic<int> runs{0};
  int operator()() {
    ++runs;
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return free; });
    return 0x21000001;
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      free = true;
    }
    released.notify_all();
  }
};

TEST(ProgressDialog, AsksRunsOnceThenClosesWithTheSameButton) {
  offscreenApplication();
  HeldRun held;
  kavr::ProgressDialog dialog(nullptr, [&held] { return held(); });
  int startedSignals = 0;
  QObject::connect(&dialog, &kavr::ProgressDialog::started, [&] { ++startedSignals; });
  dialog.show();
  EXPECT_EQ(dialog.objectName(), "ProgressDialog");
  EXPECT_EQ(dialog.label()->text(), "Varentek beenden?");
  EXPECT_EQ(dialog.okButton()->text(), "Ok");
  EXPECT_TRUE(dialog.okButton()->isDefault());
  EXPECT_GE(dialog.width(), 261);
  EXPECT_GE(dialog.height(), 120);
  EXPECT_FALSE(dialog.progressBar()->isTextVisible());

  dialog.okButton()->click();
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  EXPECT_EQ(dialog.label()->text(), "Beende Varentek...");
  EXPECT_EQ(startedSignals, 1);
  // The bar moves while the run lasts.
  const int before = dialog.progressBar()->value();
  EXPECT_TRUE(pumpUntil([&] { return dialog.progressBar()->value() != before; }));
  // A second start (what a second click would be) changes nothing.
  dialog.start();
  EXPECT_EQ(startedSignals, 1);

  held.release();
  ASSERT_TRUE(pumpUntil([&] { return dialog.okButton()->isEnabled(); }));
  EXPECT_EQ(dialog.label()->text(), "Varentek wurde beendet.");
  EXPECT_EQ(dialog.progressBar()->value(), 0);
  EXPECT_EQ(held.runs.load(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QApplication::processEvents();
  EXPECT_EQ(dialog.progressBar()->value(), 0) << "the bar stands still after the run";

  dialog.okButton()->click();
  EXPECT_TRUE(pumpUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(held.runs.load(), 1);
}

}  // namespace

namespace {

// An end that did not happen is said in the window, never "beendet".
TEST(ProgressDialog, AnEndThatFailedSaysWhy) {
  offscreenApplication();
  struct Case {
    const char* name;
    int status;
    const char* text;
  };
  const Case kCases[] = {
      {"a kernel window open", static_cast<int>(0xE100F004u),
       "Varentek wurde nicht beendet: ein Fenster von Varentek ist noch ge\xC3\xB6" "ffnet.\n"
       "Schlie\xC3\x9F" "en Sie es und versuchen Sie es erneut."},
      {"the kernel host not answering", static_cast<int>(0xE100FFF2u),
       "Varentek antwortet nicht und wurde nicht beendet (Status 0xE100FFF2).\n"
       "Ist ein Fenster von Varentek ge\xC3\xB6" "ffnet, schlie\xC3\x9F" "en Sie es und versuchen Sie es "
       "erneut."},
      {"another failure", static_cast<int>(0xE100FFFFu),
       "Varentek konnte nicht beendet werden (Status 0xE100FFFF)."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kavr::ProgressDialog dialog(nullptr, [&c] { return c.status; });
    dialog.show();
    dialog.okButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return dialog.okButton()->isEnabled(); }));
    EXPECT_EQ(dialog.label()->text(), QString::fromUtf8(c.text));
    dialog.okButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return !dialog.isVisible(); }));
  }
}

// The real routine, with no qemCnn beside the test program: the failed load is said, nothing
// stays loaded.
TEST(ProgressDialog, WithoutAConnectorSaysTheEnvironmentWasNotEnded) {
  offscreenApplication();
  ASSERT_FALSE(std::filesystem::exists(kavr::programConnectorPath()));
  kavr::ProgressDialog dialog;
  dialog.show();
  dialog.okButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return dialog.okButton()->isEnabled(); }));
  EXPECT_TRUE(dialog.label()->text().startsWith("Varentek konnte nicht beendet werden (Status 0x"))
      << dialog.label()->text().toStdString();
  std::ifstream maps("/proc/self/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  EXPECT_EQ(mapped.str().find("qemCnn"), std::string::npos);
}

}  // namespace
