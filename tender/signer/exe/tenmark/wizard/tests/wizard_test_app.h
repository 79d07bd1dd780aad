// The wizard tests' one QApplication on the offscreen platform, and waiting with events running.
#pragma once

#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QTest>

inline QApplication& WizardTestApp() {
  static int argc = 1;
  static char name[] = "tenmark_wizard_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until the condition holds; false after the time-out.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
  return QTest::qWaitFor(condition, milliseconds);
}
