// The start's font warm-up: made before the application object as the programs make it.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include "tender/signer/ui/font_warm_up.h"

namespace {

TEST(FontWarmUp, BeforeTheApplicationThenItsDatabaseAndEveryRoadOutJoins) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  {
    // A start that ends before its application object (a second instance): only the
    // configuration thread ran, and the holder's end joins it.
    tenmark::FontWarmUp unused;
  }
  tenmark::FontWarmUp fonts;
  {
    int argc = 1;
    char name[] = "font_warm_up_test";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    fonts.startDatabase();
    fonts.startDatabase();  // a second call starts nothing more
    // The main thread asks while the thread may still fill it: it waits and gets the same list.
    const QStringList families = QFontDatabase::families();
    fonts.join();
    EXPECT_FALSE(families.isEmpty());
    EXPECT_EQ(QFontDatabase::families(), families);
    fonts.join();  // joining again is harmless
  }
  fonts.startDatabase();  // once joined, nothing is started again, with or without an application
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
