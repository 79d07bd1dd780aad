// The user-interface tests' one QApplication (offscreen) and a loop that waits for a condition.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include <log4cxx/basicconfigurator.h>

#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/ui/application_texts.h"

// The address every main window of the tests asks at start-up: a loopback port that refuses at
// once. The build's own address is outside (and would be looked up in a thread of Qt's), and a
// host lookup still running when the test program ends crashes that thread during exit.
inline constexpr const char* kTestReleaseInfoUrl = "https://127.0.0.1:1/release.txt";

inline QApplication& UiTestApp() {
  static int argc = 1;
  static char name[] = "tenmark_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    log4cxx::BasicConfigurator::configure();  // the application's log lines on the console
    auto* made = new QApplication(argc, argv);
    // Dialog scripts answer message boxes once the pump runs.
    if (!platform::ui::InstallQtMessagePump()) std::abort();
    // The settings live in this program's own test root (testing/test_main.cpp).
    platform::ui::OpenRegistrySettings(QSettings::UserScope, tenmark::kSettingsOrganisation,
                                       tenmark::kSettingsProduct)
        ->setValue("releaseInfoUrl", kTestReleaseInfoUrl);
    return made;
  }();
  return *app;
}

// Processes events until the condition holds or the time is up; the condition's last answer.
inline bool ProcessUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
