// The gui_util tests' one QApplication on the offscreen platform, made on first use.
#pragma once

#include <cstdlib>

#include <QApplication>

inline QApplication& GuiTestApp() {
  static int argc = 1;
  static char name[] = "tenmark_gui_util_widget_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}
