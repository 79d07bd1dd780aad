// The user-interface tests' one QApplication (offscreen) and a loop that waits for a condition.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include <log4cxx/basicconfigurator.h>

#include "platform/ui/qt/message_pump.h"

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
