// The bitmap popup menu: placement and strip tables, keys and mnemonics, hover, the owner's
// messages, and where a chosen command goes.
#include "desktop/tray_lib/bmp_menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "desktop/tray_lib/tests/tray_test_support.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/window.h"
#include "testing/files.h"

namespace {

// The tables for placement and strip colours call static functions and need no window; the fixture
// tests open a real menu and drive it with key and mouse events. TrackPopupMenu runs its own loop
// until the menu closes, so a test queues its steps with Script before that call, and the steps
// find the open menu through ActiveTopLevel and Deepest. Two recording windows catch the results:
// the owner gets the menu messages, the kernel window the chosen WM_COMMAND. The last test calls
// Deliver directly and watches a window in another process and two named events.
TEST(BmpMenuPlacement, TopLevelCorners) {
  const RECT s{0, 0, 1000, 800};
  struct Case {
    const char* name;
    int x, y;
    QPoint expected;
  };
  // The flips follow from the size: at x = 950 a width of 200 would end at 1150, past 1000, so the
  // menu ends at the point instead and starts at 750. At y = 750 a height of 300 would end at
  // 1050, past 800, so it starts at 450.
  const Case kCases[] = {
      {"room right and below", 100, 100, {100, 100}},
      {"right edge: to the left", 950, 100, {750, 100}},
      {"bottom edge: upwards", 100, 750, {100, 450}},
      {"bottom-right corner: left and up", 950, 750, {750, 450}},
      {"no corner fits: at the point", 150, 250, {150, 250}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // 200 x 300; the last case uses a menu larger than half the screen each way.
    const bool huge = std::string_view(c.name).find("no corner") == 0;
    // The huge menu at (150, 250) would end at 1050 and 950, and flipped it would start at -750
    // and -450. Neither side fits in either direction, so the point itself is kept.
    EXPECT_EQ(CBmpMenu::PlaceTopLevel(c.x, c.y, huge ? 900 : 200, huge ? 700 : 300, s), c.expected);
  }
}

// The oversized submenu at the end is 950 by 790 on a 1000 by 800 screen: its left moves from 300
// to 1000 - 950 = 50 and its top from 100 to 800 - 790 = 10.
TEST(BmpMenuPlacement, SubmenuBesideItsItem) {
  const RECT s{0, 0, 1000, 800};
  struct Case {
    const char* name;
    RECT item;
    QPoint expected;
  };
  // A submenu that goes up lines its bottom up with the item's bottom: 720 - 200 = 520. It goes
  // left when the item's right edge plus its width passes the screen, 900 + 200 = 1100, and then
  // starts at 700 - 200 = 500.
  const Case kCases[] = {
      {"right, going down", {100, 100, 300, 120}, {300, 100}},
      {"right, going up", {100, 700, 300, 720}, {300, 520}},
      {"left, going down", {700, 100, 900, 120}, {500, 100}},
      {"left, going up", {700, 700, 900, 720}, {500, 520}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CBmpMenu::PlaceSubmenu(c.item, 200, 200, s), c.expected);
  }
  // Fits nowhere: right and down, moved into the screen.
  EXPECT_EQ(CBmpMenu::PlaceSubmenu({100, 100, 300, 120}, 950, 790, s), QPoint(50, 10));
}

TEST(BmpMenuStrip, RowsFollowASquareCurve) {
  const COLORREF start = 0x00B240;  // R 0x40, G 0xB2, B 0x00
  const COLORREF end = 0x0000FF;
  const int n = 100;
  struct Case {
    int row;
    COLORREF expected;
  };
  // Red: 0x40 + i²·0xFF/n² - i²·0x40/n²; green: 0xB2 - i²·0xB2/n²; blue stays 0.
  const Case kCases[] = {
      {1, RGB(0x40, 0xB2, 0)},
      {50, RGB(0x40 + 63 - 16, 0xB2 - 44, 0)},
      {99, RGB(0x40 + 249 - 62, 0xB2 - 174, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.row);
    // Each term is divided and truncated on its own. Row 50 gives 2500·255/10000 = 63,
    // 2500·64/10000 = 16 and 2500·178/10000 = 44, while on row 1 the terms are all 0 and the start
    // colour is unchanged. The last row, 99, still stops short of the end colour: its green is 178
    // - 174 = 4.
    EXPECT_EQ(CBmpMenu::StripRowColour(start, end, n, c.row), c.expected);
  }
}

// ---- the menu shown ----------------------------------------------------------------------

CBmpMenu* Deepest() {
  // Null when no menu is open; otherwise the innermost open submenu, which is the one that must
  // receive the keys.
  CBmpMenu* menu = CBmpMenu::ActiveTopLevel();
  while (menu && menu->OpenSubmenuMenu()) menu = menu->OpenSubmenuMenu();
  return menu;
}

// sendEvent delivers at once, so the menu has handled the key when this returns. Without an open
// menu the assertion records a failure and leaves only this helper; the test goes on.
void Key(int key, const QString& text = {}) {
  CBmpMenu* menu = Deepest();
  ASSERT_NE(menu, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(menu, &press);
}

// Runs the steps one after another inside the menu's loop, each 40 ms after the one before
// has run (so what a step queued runs before the next step, however slow the machine).
void RunStep(std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t index) {
  if (index >= steps->size()) return;
  // The lambda holds its own reference to the list, so the steps outlive the Script call that made
  // them. The next timer starts only after the current step has returned.
  QTimer::singleShot(40, [steps, index] {
    (*steps)[index]();
    RunStep(steps, index + 1);
  });
}

// Call it before TrackPopupMenu, which returns only when the menu has closed. The last step must
// close the menu or choose a command, or the test would wait there without end.
void Script(std::vector<std::function<void()>> steps) {
  RunStep(std::make_shared<std::vector<std::function<void()>>>(std::move(steps)), 0);
}

class BmpMenuTest : public QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    CqemTrayLibMgr::Get().SetKernelWindow(m_kernel.Handle(), false);
  }
  void TearDown() override {
    // The manager outlives the test, so it must let go of the handle before the fixture destroys
    // the kernel window.
    CqemTrayLibMgr::Get().SetKernelWindow(nullptr, false);
    QtTest::TearDown();
  }

  // &Alpha, &Bravo, &Able, &Grey (grayed), separator, &Sub (&Inner, &Deep), &Charlie.
  static HMENU BuildMenu() {
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 0x1701, "&Inner");
    AppendMenuA(sub, MF_STRING, 0x1702, "&Deep");
    HMENU menu = CreatePopupMenu();
    // The tests address items by position, counting the separator: Alpha 0, Bravo 1, Able 2, Grey
    // 3, separator 4, Sub 5, Charlie 6. An item inserted here shifts the numbers used for hover
    // and clicks.
    AppendMenuA(menu, MF_STRING, 0x1601, "&Alpha");
    AppendMenuA(menu, MF_STRING, 0x1602, "&Bravo");
    AppendMenuA(menu, MF_STRING, 0x1603, "&Able");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 0x1604, "&Grey");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // With MF_POPUP the id parameter carries the submenu's handle. The submenu then belongs to
    // this menu and is destroyed along with it.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Sub");
    AppendMenuA(menu, MF_STRING, 0x1605, "&Charlie");
    return menu;
  }

  // Reading leaves the record as it is: the tests poll this until something arrives and then
  // compare the same entries again.
  std::vector<UINT> Commands() const {
    std::vector<UINT> commands;
    for (const auto& m : m_kernel.Taken(WM_COMMAND)) commands.push_back(static_cast<UINT>(m.wParam));
    return commands;
  }

  RecordingWindow m_owner;
  RecordingWindow m_kernel;
};

TEST_F(BmpMenuTest, MnemonicsCycleWrapAndChoose) {
  CBmpMenu menu(30, false);
  menu.Attach(BuildMenu());
  std::vector<int> hot;
  // Alpha and Able share the letter A, so the key only moves the highlight: 0, 2, then round to 0,
  // with the capital letter counting the same. G matches only the grayed item and must leave the
  // menu open. C has a single match, so it chooses Charlie at once and ends the loop.
  Script({
      [] { Key(Qt::Key_A, "a"); },
      [&] { hot.push_back(Deepest()->Bar()->HotIndex()); Key(Qt::Key_A, "a"); },
      [&] { hot.push_back(Deepest()->Bar()->HotIndex()); Key(Qt::Key_A, "A"); },
      [&] { hot.push_back(Deepest()->Bar()->HotIndex()); Key(Qt::Key_G, "g"); },
      [&] { EXPECT_NE(CBmpMenu::ActiveTopLevel(), nullptr) << "a grayed item is not chosen"; },
      [] { Key(Qt::Key_C, "c"); },
  });
  EXPECT_TRUE(menu.TrackPopupMenu(100, 100, m_owner.Handle()));
  EXPECT_EQ(hot, (std::vector<int>{0, 2, 0}));
  // The command may arrive after TrackPopupMenu has returned, so messages are pumped until it is
  // there; the limit turns a lost command into a failure instead of a hang.
  PumpUntil([&] { return !Commands().empty(); }, 2000);
  EXPECT_EQ(Commands(), (std::vector<UINT>{0x1605}));
  EXPECT_EQ(m_owner.Taken(WM_INITMENU).size(), 1u);
  EXPECT_EQ(m_owner.Taken(WM_ENTERMENULOOP).size(), 1u);
  EXPECT_EQ(m_owner.Taken(WM_EXITMENULOOP).size(), 1u);
  EXPECT_FALSE(m_owner.Taken(WM_MENUSELECT).empty());
}

TEST_F(BmpMenuTest, EscapeClosesAllLevelsLeftOnlyOne) {
  CBmpMenu menu(30, false);
  menu.Attach(BuildMenu());
  bool submenuOpen = false, closedOne = false, reopened = false;
  // S opens the submenu, Left closes that level alone, S opens it again, and Escape is sent to the
  // submenu yet must end the top level too.
  Script({
      [] { Key(Qt::Key_S, "s"); },
      [&] { submenuOpen = Deepest() != CBmpMenu::ActiveTopLevel(); Key(Qt::Key_Left); },
      [&] {
        closedOne = CBmpMenu::ActiveTopLevel() && !CBmpMenu::ActiveTopLevel()->OpenSubmenuMenu();
        Key(Qt::Key_S, "s");
      },
      [&] { reopened = Deepest() != CBmpMenu::ActiveTopLevel(); Key(Qt::Key_Escape); },
  });
  EXPECT_TRUE(menu.TrackPopupMenu(100, 100, m_owner.Handle()));
  EXPECT_TRUE(submenuOpen);
  EXPECT_TRUE(closedOne);
  EXPECT_TRUE(reopened);
  EXPECT_EQ(CBmpMenu::ActiveTopLevel(), nullptr);
  EXPECT_TRUE(Commands().empty());
  // One for each time the submenu opened. The top level adds none, since it announces itself with
  // WM_INITMENU.
  EXPECT_EQ(m_owner.Taken(WM_INITMENUPOPUP).size(), 2u);
  EXPECT_EQ(m_owner.Taken(WM_EXITMENULOOP).size(), 3u) << "two submenus and the menu";
}

TEST_F(BmpMenuTest, HoverOpensAndClosesTheSubmenuAndGrayedIgnoresClicks) {
  CBmpMenu menu(30, false);
  menu.Attach(BuildMenu());
  // The event goes straight to the bar at the middle of the item's rectangle, so the real pointer
  // position plays no part.
  auto move = [](int index) {
    CBmpMenuBar* bar = CBmpMenu::ActiveTopLevel()->Bar();
    const QPoint at = bar->Items()[static_cast<std::size_t>(index)].rect.center();
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &event);
  };
  // Only the press is sent, with no release: the press alone must choose an item.
  auto press = [](int index) {
    CBmpMenuBar* bar = CBmpMenu::ActiveTopLevel()->Bar();
    const QPoint at = bar->Items()[static_cast<std::size_t>(index)].rect.center();
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(bar->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &event);
  };
  bool opened = false, closed = false, grayedStillOpen = false;
  // Hovering over Sub (5) opens it and hovering over Alpha (0) closes it. The press on Grey (3)
  // must leave the menu open, so that the press on Bravo (1) can still deliver 0x1602.
  Script({
      [&] { move(5); },
      [&] { opened = CBmpMenu::ActiveTopLevel()->OpenSubmenuMenu() != nullptr; move(0); },
      [&] { closed = CBmpMenu::ActiveTopLevel()->OpenSubmenuMenu() == nullptr; press(3); },
      [&] { grayedStillOpen = CBmpMenu::ActiveTopLevel() != nullptr; press(1); },
  });
  EXPECT_TRUE(menu.TrackPopupMenu(100, 100, m_owner.Handle()));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(grayedStillOpen);
  PumpUntil([&] { return !Commands().empty(); }, 2000);
  EXPECT_EQ(Commands(), (std::vector<UINT>{0x1602}));
}

TEST_F(BmpMenuTest, StripShowsTheStartColourAtopAndTheWordLowInIt) {
  CBmpMenu menu(30, false);
  menu.SetGradientStartColor(RGB(0x20, 0x40, 0xC0));
  menu.SetGradientEndColor(RGB(0, 0, 0));
  menu.Attach(BuildMenu());
  QImage picture;
  // The picture has to be taken inside the loop, because the menu is already closed when
  // TrackPopupMenu returns.
  Script({
      [&] { picture = CBmpMenu::ActiveTopLevel()->grab().toImage(); },
      [] { Key(Qt::Key_Escape); },
  });
  EXPECT_TRUE(menu.TrackPopupMenu(100, 100, m_owner.Handle()));
  ASSERT_FALSE(picture.isNull());
  if (const char* out = std::getenv("QEM_MENU_PICTURE")) picture.save(QString::fromUtf8(out));
  // Near the top the square curve has not moved yet: for row 2 the blue term 4·0xC0/n² truncates
  // to 0 once the strip has 28 rows or more.
  EXPECT_EQ(picture.pixelColor(2, 2), QColor(0x20, 0x40, 0xC0)) << "the start colour atop";
  EXPECT_EQ(picture.pixelColor(40, 10), QColor(GetRValue(GetSysColor(COLOR_MENU)),
                                                GetGValue(GetSysColor(COLOR_MENU)),
                                                GetBValue(GetSysColor(COLOR_MENU))))
      << "the item bar right of the strip";
  // "Varentek" runs upwards from 5 pixels above the bottom, in design colour 205 (white).
  int whiteLow = 0, whiteHigh = 0;
  // The strip runs from blue to black, so pure white inside its 30 columns can come only from the
  // word. Blended edge pixels of the letters are not counted.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < 30; ++x)
      if (picture.pixelColor(x, y) == QColor(Qt::white)) ++(y > picture.height() / 3 ? whiteLow : whiteHigh);
  EXPECT_GT(whiteLow, 20);
  EXPECT_EQ(whiteHigh, 0) << "the word sits low: the strip's top third has none";
}

TEST_F(BmpMenuTest, DestroyedOwnerShowsNothing) {
  HWND gone = nullptr;
  {
    // The inner scope destroys the window and leaves only its old handle value behind.
    RecordingWindow owner;
    gone = owner.Handle();
  }
  CBmpMenu menu(30, false);
  menu.Attach(BuildMenu());
  // No steps are queued here: the call has to return by itself, without entering the menu loop.
  EXPECT_FALSE(menu.TrackPopupMenu(10, 10, gone));
  EXPECT_FALSE(menu.isVisible());
}

// ---- delivery ----------------------------------------------------------------------------

// A copy of sleep(1) named like the kernel host, in this session, until the object goes.
class FakeHost {
 public:
  explicit FakeHost(const qem::testing::TempFolder& folder) {
    const std::string path = folder.File("qemSEMx");
    // The file name gives the process its name, hence the copy. Overwriting is needed because the
    // test starts a host three times from the same folder.
    std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
    m_process = platform::SpawnProcess({path, "30"}, {}, &m_pid);
    // Gives the child time to turn into the copied program, so that a search by process name can
    // find it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~FakeHost() {
    // The host must be gone before the next case; otherwise the row without a host could still
    // find the copy sleeping for up to 30 seconds.
    platform::EndProcess(m_pid, 100);
    if (m_process) CloseHandle(m_process);
  }

 private:
  HANDLE m_process = nullptr;
  DWORD m_pid = 0;
};

TEST_F(BmpMenuTest, ChosenCommandsReachTheKernelWindowAndTheExitSignalsTheTrayHost) {
  PeerProcess kernel({"serve", "qemSEMk_wclassVarentek Quillbox 2.8"});
  ASSERT_TRUE(kernel.WaitReady());
  CqemTrayLibMgr::Get().SetKernelWindow(kernel.TopWindow(), false);
  // Both events are auto-reset and start unsignalled. A successful wait therefore consumes the
  // signal, and the next row starts from a clear state.
  const HANDLE breakEvent = CreateEventA(nullptr, FALSE, FALSE, "MonitorBreakEvent");
  const HANDLE shutdown = CreateEventA(nullptr, FALSE, FALSE, "MonitorShutdown");
  ASSERT_TRUE(breakEvent && shutdown);
  qem::testing::TempFolder folder("fake-host");

  struct Case {
    const char* name;
    UINT command;
    bool hostRuns;
    bool signalsHost;
  };
  // The command is posted in all four rows; only the events differ. With a host running, 0x1800
  // alone signals them, while without one even 0x1600 does.
  const Case kCases[] = {
      {"exit", 0x1800, true, true},
      {"a reader menu's exit only posts", 0x1805, true, false},
      {"another command only posts", 0x1600, true, false},
      {"any command without a host", 0x1600, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeHost> host;
    if (c.hostRuns) host = std::make_unique<FakeHost>(folder);
    CBmpMenu menu(30, false);
    menu.Deliver(c.command);
    char expected[32];
    std::snprintf(expected, sizeof expected, "command %x 0", c.command);
    EXPECT_EQ(kernel.Expect("command"), std::optional<std::string>(expected));
    const DWORD wanted = c.signalsHost ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    // A zero timeout only samples the state, so the events must have been set by now.
    EXPECT_EQ(WaitForSingleObject(breakEvent, 0), wanted);
    EXPECT_EQ(WaitForSingleObject(shutdown, 0), wanted);
  }

  CqemTrayLibMgr::Get().SetKernelWindow(nullptr, false);
  CBmpMenu menu(30, false);
  // No host runs at this point and the command is the exit, either of which signalled the events
  // above. The missing kernel window must outweigh both.
  menu.Deliver(kTrayExitCommand);
  EXPECT_EQ(WaitForSingleObject(breakEvent, 0), WAIT_TIMEOUT) << "no kernel window: nothing";
  EXPECT_EQ(WaitForSingleObject(shutdown, 0), WAIT_TIMEOUT);
  CloseHandle(breakEvent);
  CloseHandle(shutdown);
}

}  // namespace
