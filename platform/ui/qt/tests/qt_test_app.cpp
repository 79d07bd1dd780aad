// The widget tests' QApplication on the offscreen platform, and their fixture.
#include "platform/ui/qt/tests/qt_test_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"

namespace {

std::unique_ptr<QApplication>& Application() {
  static std::unique_ptr<QApplication> app;
  return app;
}

// Qt's own statics are gone by the time function-local statics are destroyed: the application
// must go at the end of the test run.
class ApplicationEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { Application().reset(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "platform_ui_qt_tests";
  static char* argv[] = {name, nullptr};
  auto& app = Application();
  if (!app) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // no screen in tests
    app = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
  }
  return *app;
}

bool RunUntilQuit(QEventLoop& loop) {
  bool guardFired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
    guardFired = true;
    loop.quit();
  });
  guard.start(30000);
  loop.exec();
  return !guardFired;
}

void QtTest::SetUp() {
  TestApplication();
  platform::ui::DialogScript::Deactivate();
}

void QtTest::TearDown() {
  platform::ui::DialogScript::Deactivate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->isVisible()) << "left open: " << widget->objectName().toStdString();
}
