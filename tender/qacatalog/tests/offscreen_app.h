// The rulecheck widget tests' one QApplication on the offscreen platform, with the message pump
// that lets a dialog script answer boxes; made on first use.
#pragma once

#include <cstdlib>

#include <QApplication>

#include "platform/ui/qt/message_pump.h"

inline QApplication& OffscreenApp() {
  static int argc = 1;
  static char name[] = "qacatalog_widget_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* made = new QApplication(argc, argv);
    if (!platform::ui::InstallQtMessagePump()) std::abort();
    return made;
  }();
  return *app;
}
