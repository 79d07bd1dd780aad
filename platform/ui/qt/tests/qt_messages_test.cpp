// Qt's messages in the suite's form, the offscreen platform's chatter dropped, and the window
// calls that cannot work there not made.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <string>

#include "platform/ui/qt/platform_features.h"
#include "platform/ui/qt/qt_messages.h"
#include "platform/ui/qt/shell_notify.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

using platform::ui::QtMessageLine;

// Checks the handling of Qt's messages at two levels. The first test calls QtMessageLine directly
// on a table of type, category and text; the second provokes real warnings from a shown window,
// adds a tray icon and searches the captured stderr. Both expect the offscreen platform's known
// complaints to vanish and other warnings to come out with the program's prefix. A category goes
// before the text, except for "default", which is left out.
TEST(QtMessageLines, OwnMessagesKeepTheirTextTheUnsupportedWindowCallsSayNothing) {
  const struct {
    QtMsgType type;
    // Null stands for no category and is treated like "default" in the third case.
    const char* category;
    const char* text;
    // The whole expected line with its newline; empty means the message is dropped.
    std::string line;
  } cases[] = {
      {QtWarningMsg, "default", "This plugin does not support raise()", ""},
      {QtWarningMsg, "default", "This plugin does not support propagateSizeHints()", ""},
      {QtWarningMsg, nullptr, "This plugin does not support raise()", ""},
      {QtWarningMsg, "default", "QLayout: cannot add a null widget",
       "quillbox: qt: QLayout: cannot add a null widget\n"},
      {QtWarningMsg, "qt.core.qobject.connect", "QObject::connect: No such signal A::b()",
       "quillbox: qt: qt.core.qobject.connect: QObject::connect: No such signal A::b()\n"},
      // Only the base window's warning is known harmless; the same words elsewhere are not.
      {QtCriticalMsg, "default", "This plugin does not support raise()",
       "quillbox: qt: This plugin does not support raise()\n"},
      {QtWarningMsg, "qt.qpa.offscreen", "This plugin does not support raise()",
       "quillbox: qt: qt.qpa.offscreen: This plugin does not support raise()\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QtMessageLine(c.type, c.category, QString::fromUtf8(c.text)), c.line) << c.text;
}

class QtMessages : public QtTest {};

TEST_F(QtMessages, AWindowOnTheOffscreenPlatformLeavesOnlyTheProgramsOwnLines) {
  EXPECT_FALSE(platform::ui::PlatformRaisesWindows());
  EXPECT_FALSE(platform::ui::PlatformCanHaveTray());
  // Capture starts before the window exists and ends after it is destroyed, so warnings from
  // showing, hiding and destruction are all in the log.
  testing::internal::CaptureStderr();
  {
    QWidget window;
    window.setWindowTitle("messages");
    window.show();
    window.setMinimumSize(120, 80);  // size hints the platform cannot send
    window.raise();                  // Qt itself warns: dropped
    platform::ui::RaiseWindow(window);
    // SIGNAL() is a string checked at run time, so this compiles, fails to connect and leaves a
    // genuine Qt warning to look for.
    QObject::connect(&window, SIGNAL(noSuchSignal()), &window, SLOT(close()));
    qWarning("the program's own warning %d", 7);
    window.hide();
  }
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.uID = 71;
  data.uFlags = NIF_TIP;
  std::snprintf(data.szTip, sizeof data.szTip, "%s", "reader");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  bool visible = false;
  // Looked up by the null window and id 71 that the icon was added under.
  EXPECT_TRUE(platform::ui::NotifyIconState(nullptr, 71, nullptr, &visible));
  EXPECT_TRUE(visible) << "added is shown, also where no notification area can appear";
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("does not support"), std::string::npos) << log;
  EXPECT_EQ(log.find("systemTrayWindowChanged"), std::string::npos) << log;
  EXPECT_NE(log.find("quillbox: qt: the program's own warning 7\n"), std::string::npos) << log;
  EXPECT_NE(log.find("quillbox: qt: qt.core.qobject.connect: QObject::connect: No such signal "
                     "QWidget::noSuchSignal()"),
            std::string::npos)
      << log;
}

}  // namespace
