// The user-interface tests' one QApplication (offscreen) and a loop that waits for a condition.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include <log4cxx/basicconfigurator.h>

inline QApplication& UiTestApp() {
  static int argc = 1;
  static char name[] = "tenmark_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    log4cxx::BasicConfigurator::configure();  // the application's log lines on the console
    return new QApplication(argc, argv);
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
