// The tray icons on a real X desktop: Xvfb with trayer as the tray host, clicks by xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/tests/tray_test_support.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_sink.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/shell_notify.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

// One X server for the program; the QApplication talks to it (xcb platform).
struct Desktop {
  // The order of the members matters: they are destroyed in reverse, so the application closes its
  // X connection before the server it talks to goes away.
  std::unique_ptr<qem::testing::XSession> session;
  std::unique_ptr<QApplication> app;
};

// Made on first use and shared by the environment, which fills it, and the fixture, which reaches
// the session through it. Both pointers are null until the environment's SetUp has run.
Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

class DesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    Desktop& desktop = TheDesktop();
    // The server must run before the QApplication is made, because the xcb platform connects to it
    // in the constructor. QT_QPA_PLATFORM is read there too, so it has to be set earlier.
    desktop.session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals that end with SetUp.
    static int argc = 1;
    static char name[] = "tray_desktop_tests";
    static char* argv[] = {name, nullptr};
    desktop.app = std::make_unique<QApplication>(argc, argv);
    ASSERT_TRUE(platform::ui::InstallQtMessagePump());
  }
  void TearDown() override {
    // The application goes first, while its X connection still has a server at the other end.
    TheDesktop().app.reset();
    TheDesktop().session.reset();
  }
};

// The pointer exists so that the registration runs during static initialisation, before the tests
// start. Google Test owns the environment and deletes it; nothing here may do so.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// Counts whatever message reaches it. With one sink for each pair of icon and button, a click that
// goes to the wrong place shows up in another counter.
struct CountingSink final : CqemTraySink {
  int calls = 0;
  void OnNotify(WPARAM, LPARAM) override { ++calls; }
};

HINSTANCE Instance() { return CqemTrayApp::Instance().GetModuleInstance(); }

// An icon without a place in a panel is told by a rectangle with no width.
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
  // Both variables live outside the polling lambda, since they carry the previous sample and the
  // run of equal samples from one poll to the next.
  std::vector<RECT> last;
  int stableFor = 0;
  return PumpUntil(
      [&] {
        std::vector<RECT> now;
        for (const auto* icon : icons) {
          if (!Docked(*icon)) return false;
          now.push_back(platform::ui::NotifyIconRect(icon->GetWindow(), 1));
        }
        // The sizes are compared first because std::equal reads as many elements from last as now
        // holds. On the first complete sample last is still empty, so that one counts as a change.
        const bool same = last.size() == now.size() &&
                          std::equal(now.begin(), now.end(), last.begin(), Same);
        stableFor = same ? stableFor + 1 : 0;
        last = now;
        // A condition that is never true makes this a 50 ms pause in which events are still
        // handled, so docking and moving can go on between samples.
        PumpUntil([] { return false; }, 50);
        // The first sample gives 0 and each equal one after it adds 1. Six equal followers at 50
        // ms make the 300 ms; a move in between starts again at 0.
        return stableFor >= 6;
      },
      10000);
}

class TrayDesktopTest : public ::testing::Test {
 protected:
  // The X server stays for the next test but the tray host does not: the test that adds an icon
  // before the host needs a session without one.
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
  // The places are read after this point only. A rectangle taken while the panel still shifts its
  // icons would send the clicks below to the wrong spot.
  ASSERT_TRUE(Settled({&first, &second})) << "both icons dock in the panel";

  const RECT a = platform::ui::NotifyIconRect(first.GetWindow(), 1);
  const RECT b = platform::ui::NotifyIconRect(second.GetWindow(), 1);
  EXPECT_GE(a.top, Session().Height() - qem::testing::XSession::kTrayHeight);
  EXPECT_GE(b.top, Session().Height() - qem::testing::XSession::kTrayHeight);
  // Either icon may be the left one; just an overlap fails.
  EXPECT_TRUE(a.right <= b.left || b.right <= a.left) << "side by side";

  // Clicks aim at the middle of the icon. The last argument is the X button number: 1 is left, 3
  // is right.
  Session().Click((a.left + a.right) / 2, (a.top + a.bottom) / 2, 1);
  EXPECT_TRUE(PumpUntil([&] { return firstLeft.calls == 1; }));
  Session().Click((a.left + a.right) / 2, (a.top + a.bottom) / 2, 3);
  EXPECT_TRUE(PumpUntil([&] { return firstRight.calls == 1; }));
  Session().Click((b.left + b.right) / 2, (b.top + b.bottom) / 2, 3);
  EXPECT_TRUE(PumpUntil([&] { return secondRight.calls == 1; }));
  // The waits above end at the first notification. These 200 ms let a doubled or misdirected one
  // arrive before the exact counts are checked.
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
  // Gives the icon time in which it could dock, so that the check after it means more than that
  // nothing has happened yet.
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(Docked(icon));
  const RECT none = platform::ui::TaskbarRect();
  EXPECT_EQ(none.right, 8) << "no taskbar known: (0, 0, 8, 8)";
  // Nothing is called on the icon after this, so docking has to follow from the host's appearance
  // alone.
  Session().StartTray();
  EXPECT_TRUE(Settled({&icon}));
  const RECT docked = platform::ui::NotifyIconRect(icon.GetWindow(), 1);
  EXPECT_GE(docked.top, Session().Height() - qem::testing::XSession::kTrayHeight);
}

// The traydemo program on the session, with its report lines.
class TrayDemo {
 public:
  TrayDemo() {
    // Error output goes straight to the test's own, while standard output stays in the pipe for
    // Expect to read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(QEM_TRAYDEMO), {});
  }
  ~TrayDemo() {
    // Asks the program to end first and kills it if it has not gone after two seconds. The last
    // wait collects the killed process before the QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
      m_process.terminate();
      if (!m_process.waitForFinished(2000)) m_process.kill();
      m_process.waitForFinished(2000);
    }
  }
  // The next line starting with prefix, with the decimal numbers after the prefix; nothing on
  // time-out.
  std::optional<std::vector<long>> Expect(const std::string& prefix, int limitMs = 10000) {
    std::vector<long> numbers;
    const bool found = PumpUntil(
        [&] {
          // A line that has arrived in part stays in the buffer until its end comes, even across
          // two calls of Expect.
          while (m_process.canReadLine()) {
            const std::string line = m_process.readLine().trimmed().toStdString();
            // Searching backwards from position 0 can match at the start of the line only.
            if (line.rfind(prefix, 0) != 0) continue;
            std::istringstream rest(line.substr(prefix.size()));
            long value;
            while (rest >> value) numbers.push_back(value);
            return true;
          }
          m_process.waitForReadyRead(20);
          return false;
        },
        limitMs);
    if (!found) return std::nullopt;
    return numbers;
  }
  // waitForFinished answers false for a process that has already finished.
  bool Ended(int limitMs) {
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(limitMs);
  }

 private:
  QProcess m_process;
};

// Counts the visible windows titled "BitmapMenu" (xdotool).
int VisibleMenus() {
  const auto found = qem::testing::RunCommand({"xdotool", "search", "--onlyvisible", "--name", "BitmapMenu"});
  int count = 0;
  // xdotool prints one window id on each line, so the line ends give the number of windows.
  for (char c : found.output) count += c == '\n';
  return found.exitCode == 0 ? count : 0;
}

// A file that cannot be loaded gives a null image and no error, so a caller that depends on the
// picture checks isNull first.
QImage Shot(qem::testing::XSession& session, const std::string& name) {
  const std::string path = qem::testing::TempPath(name);
  session.Screenshot(path);
  return QImage(QString::fromStdString(path));
}

}  // namespace

namespace {

TEST_F(TrayDesktopTest, TrayDemoMenuShowsItsStripAndOpensTheSubmenuByHovering) {
  Session().StartTray();
  TrayDemo demo;
  // A time-out becomes an empty vector here, and the size check stops the test before the four
  // edges (left, top, right, bottom) are indexed.
  const auto icon = demo.Expect("docked 0 ").value_or(std::vector<long>{});
  ASSERT_EQ(icon.size(), 4u);
  Session().Click(static_cast<int>((icon[0] + icon[2]) / 2), static_cast<int>((icon[1] + icon[3]) / 2), 1);
  const auto menu = demo.Expect("menu ").value_or(std::vector<long>{});
  ASSERT_EQ(menu.size(), 4u);
  ASSERT_TRUE(PumpUntil([] { return VisibleMenus() == 1; }));
  const QImage shot = Shot(Session(), "menu.png");
  ASSERT_FALSE(shot.isNull());
  const int left = static_cast<int>(menu[0]), top = static_cast<int>(menu[1]);
  const int bottom = static_cast<int>(menu[3]);
  EXPECT_EQ(shot.pixelColor(left + 2, top + 2), QColor(0x00, 0x40, 0xB2)) << "the start colour atop";
  // Looks at the first 30 columns of the lower two thirds of the menu. Pure white alone counts, so
  // the blended edge pixels of smoothed letters add nothing.
  int whiteLow = 0;
  for (int y = top + (bottom - top) / 3; y < bottom; ++y)
    for (int x = left; x < left + 30; ++x) whiteLow += shot.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_GT(whiteLow, 20) << "\"Varentek\" in white, low in the strip";

  // Items: five texts and two separators of 8 pixels, 3 pixels inside the bar; the second
  // item ("&Leser") opens the submenu.
  const int line = (bottom - top - 6 - 16) / 5;
  // For a menu 122 pixels high, line is (122 - 6 - 16) / 5 = 20 and the pointer goes to top + 33,
  // the middle of the second item, which spans top + 23 to top + 43. This holds while no separator
  // stands above that item.
  Session().MoveTo(left + 60, top + 3 + line + line / 2);
  EXPECT_TRUE(PumpUntil([] { return VisibleMenus() == 2; })) << "hovering opens the submenu";
  Session().Key("Escape");
  EXPECT_TRUE(PumpUntil([] { return VisibleMenus() == 0; })) << "Escape closes both";

  Session().Click(static_cast<int>((icon[0] + icon[2]) / 2), static_cast<int>((icon[1] + icon[3]) / 2), 3);
  ASSERT_TRUE(demo.Expect("menu "));
  // The key press goes to the X session, so the menu gets time to be on screen before it is sent.
  PumpUntil([] { return VisibleMenus() == 1; });
  Session().Key("b");
  EXPECT_TRUE(demo.Expect("command 1800")) << "the unique mnemonic chose the exit";
  EXPECT_TRUE(demo.Expect("ended")) << "the exit command ends the demo's loop";
  // The program has to end by itself within this time; the destructor's terminate comes later and
  // would hide a hang.
  EXPECT_TRUE(demo.Ended(5000));
}

TEST_F(TrayDesktopTest, InformationWindowSlidesOutOfThePanelAndTheHideBoxIsFinal) {
  Session().StartTray();
  TrayDemo demo;
  ASSERT_TRUE(demo.Expect("docked 0 "));
  const auto icon = demo.Expect("docked 1 ").value_or(std::vector<long>{});
  ASSERT_EQ(icon.size(), 4u);
  Session().Click(static_cast<int>((icon[0] + icon[2]) / 2), static_cast<int>((icon[1] + icon[3]) / 2), 1);
  // Screenshots while it slides, until it reports its place.
  std::vector<QImage> shots;
  std::vector<long> note;
  // Each round takes a picture and then gives the report just 10 ms, so the pictures follow the
  // slide closely. The loop ends with the report or after 40 pictures; the call after it then
  // waits the full time.
  for (int i = 0; i < 40 && note.empty(); ++i) {
    shots.push_back(Shot(Session(), "slide" + std::to_string(i) + ".png"));
    note = demo.Expect("info ", 10).value_or(std::vector<long>{});
  }
  if (note.empty()) note = demo.Expect("info ").value_or(std::vector<long>{});
  ASSERT_EQ(note.size(), 4u);
  const int left = static_cast<int>(note[0]), top = static_cast<int>(note[1]);
  EXPECT_EQ(note[3], Session().Height() - qem::testing::XSession::kTrayHeight)
      << "it sits on the panel's top edge";
  EXPECT_EQ(note[2], Session().Width()) << "at the notification area's end";
  const QColor frame(0x41, 0xAF, 0x48);
  const QImage last = Shot(Session(), "slid.png");
  EXPECT_EQ(last.pixelColor(left + 5, top), frame) << "bitmap 220's frame at the note's top";
  // Earlier shots show the frame lower down: the note rose out of the panel.
  bool rising = false;
  // Follows one column below the note's final top edge. The frame colour further down counts only
  // while the top row does not have it yet, because a note already in place may show the same
  // colour at its lower edge.
  for (const QImage& image : shots)
    for (int y = top + 1; y < Session().Height(); ++y)
      if (image.pixelColor(left + 5, y) == frame && image.pixelColor(left + 5, top) != frame) rising = true;
  EXPECT_TRUE(rising) << shots.size() << " shots during the slide";

  // "&ausblenden" hides it for the rest of the process.
  Session().Click(left + 18, top + 36, 1);
  PumpUntil([] { return false; }, 300);
  // The same click that opened the note before must now be answered with the report "info hidden".
  Session().Click(static_cast<int>((icon[0] + icon[2]) / 2), static_cast<int>((icon[1] + icon[3]) / 2), 1);
  EXPECT_TRUE(demo.Expect("info hidden"));
  const QImage after = Shot(Session(), "hidden.png");
  EXPECT_NE(after.pixelColor(left + 5, top), frame);
}

}  // namespace
