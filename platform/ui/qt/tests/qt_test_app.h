// The widget tests' one QApplication (offscreen platform, message pump installed) and fixture.
#pragma once

#include <gtest/gtest.h>

#include <functional>

class QApplication;
class QEventLoop;

// Made on first use, on the calling (main) thread; lives until the program ends.
QApplication& TestApplication();

// Runs loop until it quits; a guard ends it after 30 s so a fault fails instead of hanging.
// false when the guard had to end it.
bool RunUntilQuit(QEventLoop& loop);

// Widget tests: the application exists, no script is active before or after, and no top-level
// widget is left visible.
class QtTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
