// The files tests' one application object, offscreen with the suite's message pump, made at
// first use by whichever test needs it first.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "platform/ui/qt/message_pump.h"

namespace tendrix {

inline QApplication& filesApplication() {
  static int argc = 1;
  static char name[] = "tendrix_files_tests";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto made = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
    return made;
  }();
  return *app;
}

}  // namespace tendrix
