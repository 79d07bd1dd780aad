// The tray icons on a real X desktop: Xvfb with trayer as the tray host, clicks by xdotool.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/tests/tray_test_support.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_sink.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/shell_notify.h"
#include "testing/desktop/x_session.h"

namespace {

// One X server for the program; the QApplication talks to it (xcb platform).
struct Desktop {
  std::unique_ptr<qem::testing::XSession> session;
  std::unique_ptr<QApplication> app;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

class DesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    Desktop& desktop = TheDesktop();
    desktop.session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "tray_desktop_tests";
    static char* argv[] = {name, nullptr};
    desktop.app = std::make_unique<QApplication>(argc, argv);
    ASSERT_TRUE(platform::ui::InstallQtMessagePump());
  }
  void TearDown() override {
    TheDesktop().app.reset();
    TheDesktop().session.reset();
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

struct CountingSink final : CqemTraySink {
  int calls = 0;
  void OnNotify(WPARAM, LPARAM) override { ++calls; }
};

HINSTANCE Instance() { return CqemTrayApp::Instance().GetModuleInstance(); }

bool Docked(const CqemTrayNotifyIcon& icon) {
  const RECT r = platform::ui::NotifyIconRect(icon.GetWindow(), 1);
  return r.right > r.left;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Waits until the icons are docked and the panel has stopped moving them (the same places
// for 300 ms).
bool Settled(const std::vector<const CqemTrayNotifyIcon*>& icons) {
  std::vector<RECT> last;
  int stableFor = 0;
  return PumpUntil(
      [&] {
        std::vector<RECT> now;
        for (const auto* icon : icons) {
          if (!Docked(*icon)) return false;
          now.push_back(platform::ui::NotifyIconRect(icon->GetWindow(), 1));
        }
        const bool same = last.size() == now.size() &&
                          std::equal(now.begin(), now.end(), last.begin(), Same);
        stableFor = same ? stableFor + 1 : 0;
        last = now;
        PumpUntil([] { return false; }, 50);
        return stableFor >= 6;
      },
      10000);
}

class TrayDesktopTest : public ::testing::Test {
 protected:
  void TearDown() override { TheDesktop().session->StopTray(); }
  qem::testing::XSession& Session() { return *TheDesktop().session; }
};

TEST_F(TrayDesktopTest, TwoIconsDockAndClicksReachOnlyTheirButtonsSinks) {
  Session().StartTray();
  CqemTrayNotifyIcon first(Instance());
  CqemTrayNotifyIcon second(Instance());
  CountingSink firstLeft, firstRight, secondLeft, secondRight;
  first.AddSink(WM_LBUTTONDOWN, &firstLeft);
  first.AddSink(WM_RBUTTONDOWN, &firstRight);
  second.AddSink(WM_LBUTTONDOWN, &secondLeft);
  second.AddSink(WM_RBUTTONDOWN, &secondRight);
  first.LoadIcon(201);
  second.LoadIcon(203);
  first.SetTip("first");
  second.SetTip("second");
  first.Update();
  second.Update();
  ASSERT_NE(first.GetWindow(), second.GetWindow());
  ASSERT_TRUE(Settled({&first, &second})) << "both icons dock in the panel";

  const RECT a = platform::ui::NotifyIconRect(first.GetWindow(), 1);
  const RECT b = platform::ui::NotifyIconRect(second.GetWindow(), 1);
  EXPECT_GE(a.top, Session().Height() - qem::testing::XSession::kTrayHeight);
  EXPECT_GE(b.top, Session().Height() - qem::testing::XSession::kTrayHeight);
  EXPECT_TRUE(a.right <= b.left || b.right <= a.left) << "side by side";

  Session().Click((a.left + a.right) / 2, (a.top + a.bottom) / 2, 1);
  EXPECT_TRUE(PumpUntil([&] { return firstLeft.calls == 1; }));
  Session().Click((a.left + a.right) / 2, (a.top + a.bottom) / 2, 3);
  EXPECT_TRUE(PumpUntil([&] { return firstRight.calls == 1; }));
  Session().Click((b.left + b.right) / 2, (b.top + b.bottom) / 2, 3);
  EXPECT_TRUE(PumpUntil([&] { return secondRight.calls == 1; }));
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(firstLeft.calls, 1);
  EXPECT_EQ(firstRight.calls, 1);
  EXPECT_EQ(secondLeft.calls, 0);
  EXPECT_EQ(secondRight.calls, 1);

  // The taskbar is the panel's window: the full-width bottom strip.
  const RECT taskbar = platform::ui::TaskbarRect();
  EXPECT_EQ(taskbar.left, 0);
  EXPECT_EQ(taskbar.right, Session().Width());
  EXPECT_EQ(taskbar.bottom, Session().Height());
  EXPECT_EQ(taskbar.top, Session().Height() - qem::testing::XSession::kTrayHeight);
}

TEST_F(TrayDesktopTest, IconAddedBeforeTheTrayHostDocksWhenItRuns) {
  CqemTrayNotifyIcon icon(Instance());
  icon.LoadIcon(202);
  icon.Update();
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(Docked(icon));
  const RECT none = platform::ui::TaskbarRect();
  EXPECT_EQ(none.right, 8) << "no taskbar known: (0, 0, 8, 8)";
  Session().StartTray();
  EXPECT_TRUE(Settled({&icon}));
  const RECT docked = platform::ui::NotifyIconRect(icon.GetWindow(), 1);
  EXPECT_GE(docked.top, Session().Height() - qem::testing::XSession::kTrayHeight);
}

}  // namespace
