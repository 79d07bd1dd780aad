// The eighteen exports as the kernel calls them in process: the guard, the reader table, the
// menus, the busy animation, the alert, calls from other threads, and the stop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/config/language_dlls.h"
#include "desktop/tray_lib/bmp_menu.h"
#include "desktop/tray_lib/design.h"
#include "desktop/tray_lib/info_dlg.h"
#include "desktop/tray_lib/kernel_icon.h"
#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/reader_icon.h"
#include "desktop/tray_lib/tests/tray_test_support.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/shell_notify.h"
#include "platform/ui/qt/tests/qt_test_app.h"

extern "C" {
// These declarations are written out by hand with C linkage. The linker matches them by name
// alone, so a change to an export's parameters has to be repeated here or the call passes wrong
// arguments unnoticed.
LONG qemStartTray(DWORD window, BYTE portable);
LONG qemStopTray();
LONG qemAddChipTray(const char* reader, LONG sourceId);
LONG qemCardAbsent(const char* reader, LONG sourceId);
LONG qemCardActive(const char* reader, LONG sourceId);
LONG qemCardPresent(const char* reader, LONG sourceId);
LONG qemCardIdentified(const char* reader, const char* cardName, LONG sourceId);
LONG qemCardIdentify(const char* reader, LONG sourceId);
LONG qemCardUnknown(const char* reader, LONG sourceId);
LONG qemHideChipIcon(const char* reader);
LONG qemAddChipMenuItem(const char* reader, LONG textId, LONG commandId);
LONG qemMMVAlert(const char* toolTip, const char* text, const char* headline);
LONG qemStartSEMRotation();
LONG qemStopSEMRotation();
LONG qemSetDsgnColors(LONG first, LONG second);
LONG qemAddSEMMenuItem(LONG textId, LONG commandId);
LONG qemShowInformation(LONG textId);
LONG qemHideInformation();
}

namespace {

// The shell's view of a notify icon: its tool tip.
std::string ShellTip(CqemTrayNotifyIcon& icon) {
  std::string tip;
  bool visible = false;
  return platform::ui::NotifyIconState(icon.GetWindow(), 1, &tip, &visible) ? tip : "<none>";
}

struct MenuEntry {
  UINT command;  // 0: separator
  std::string text;
};

// Takes over the menu and destroys it after reading, so a handle can be passed once only and each
// check builds a fresh menu.
std::vector<MenuEntry> Entries(HMENU menu) {
  std::vector<MenuEntry> entries;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    // A separator has no text or command worth reading; it is entered as command 0, which lets the
    // expected lists show where the groups divide.
    if (info.fType & MFT_SEPARATOR) {
      entries.push_back({0, {}});
      continue;
    }
    // Read by position, as the loop counts places and not command ids.
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    entries.push_back({info.wID, text});
  }
  DestroyMenu(menu);
  return entries;
}

std::vector<UINT> Commands(const std::vector<MenuEntry>& entries) {
  std::vector<UINT> commands;
  for (const auto& entry : entries) commands.push_back(entry.command);
  return commands;
}

// The condition never holds, so events are handled for the whole time given.
void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

class TrayExportsTest : public QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    // The stop flag cannot be taken back within a process, and the exports do nothing once it is
    // set; tests run after it would fail for no reason of their own.
    ASSERT_FALSE(TrayStopping()) << "a stop test ran in this process";
    // The design object and the language module of the staged installation; the start's own
    // loads from this program's folder find neither and keep these.
    CqemDesign::Instance().LoadFrom(QEM_DESIGN_FOLDER);
    const char* stage = std::getenv("QEM_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    // The language modules outlast a single test, since TearDown does not unload them, so slot 1
    // is filled by the first test and found occupied by the others.
    if (!TrayLanguages().GetSlotModule(1))
      TrayLanguages().LoadModule((std::string(stage) + "/deuSEMk.so").c_str(), 1);
    ASSERT_EQ(qemStartTray(Number(m_kernel.Handle()), 0), 0);
    // Kernel() dereferences this pointer without a check, so the fixture stops here if the start
    // made no icon.
    ASSERT_NE(CqemTrayLibMgr::Get().GetKernelIcon(), nullptr);
  }
  void TearDown() override {
    // Release comes while the Qt application still exists. Objects given to deleteLater go when
    // their DeferredDelete event is handled, so those events are sent at once and no widget is
    // carried into the next test.
    CqemTrayLibMgr::Get().Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QtTest::TearDown();
  }
  // The export takes the window as a 32-bit number, so the handle must fit in one. The start test
  // checks that the manager gets the same handle back.
  static DWORD Number(HWND window) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(window));
  }
  static CqemTrayKernelIcon& Kernel() { return *CqemTrayLibMgr::Get().GetKernelIcon(); }
  static CqemTrayReaderIcon& Reader(std::size_t index) {
    return *CqemTrayLibMgr::Get().GetReader(index);
  }

  // Stands in for the kernel's window: its handle goes to qemStartTray, and the messages posted to
  // it can be read back with Taken.
  RecordingWindow m_kernel;
};

TEST_F(TrayExportsTest, StartShowsTheKernelIconWithIcon110) {
  CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
  EXPECT_EQ(manager.GetKernelWindow(), m_kernel.Handle());
  EXPECT_TRUE(Kernel().GetNotifyIcon().IsShown());
  EXPECT_EQ(Kernel().GetNotifyIcon().GetIcon(), manager.GetDesignIcon(110));
  EXPECT_EQ(ShellTip(Kernel().GetNotifyIcon()), kProductToolTip);
  EXPECT_EQ(qemStartTray(Number(m_kernel.Handle()), 0), 0);
  EXPECT_EQ(manager.GetKernelIcon(), &Kernel()) << "a second start makes nothing new";
}

TEST_F(TrayExportsTest, CardStatesGiveTheReaderTable) {
  const std::string identifying = TrayText(kIdentifyingText);
  const std::string unknown = TrayText(kUnknownCardText);
  // Without the language module the text could be empty, and comparing tips with it would prove
  // little.
  ASSERT_FALSE(identifying.empty());
  struct Step {
    const char* name;
    std::function<LONG()> call;
    UINT icon;
    std::string tip;
  };
  const char* r = "Reader 1";
  const std::vector<Step> steps = {
      {"Show", [&] { return qemAddChipTray(r, 3); }, 201, r},
      {"Identify", [&] { return qemCardIdentify(r, 3); }, 202, identifying},
      {"Identified", [&] { return qemCardIdentified(r, "Signature card", 3); }, 203, "Signature card"},
      {"Identified without name", [&] { return qemCardIdentified(r, nullptr, 3); }, 203,
       "Signature card"},
      {"Active", [&] { return qemCardActive(r, 3); }, 205, "Signature card"},
      {"Unknown", [&] { return qemCardUnknown(r, 3); }, 204, unknown},
      {"Present", [&] { return qemCardPresent(r, 3); }, 203, unknown},
      {"Absent", [&] { return qemCardAbsent(r, 3); }, 201, r},
  };
  // The steps form one sequence on one reader, and each starts from the state the last one left.
  // Identified without a name keeps "Signature card", Active changes the icon to 205 but not the
  // tip, and Present after Unknown keeps the unknown card's text. Absent alone brings back the
  // reader's name.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(step.call(), 0);
    // Every call names the same reader, so the first one adds the entry and the rest must find it
    // again.
    ASSERT_EQ(CqemTrayLibMgr::Get().GetReaderCount(), 1u);
    EXPECT_EQ(Reader(0).GetIconId(), step.icon);
    EXPECT_EQ(ShellTip(Reader(0).GetNotifyIcon()), step.tip);
  }
  EXPECT_EQ(Reader(0).GetSourceId(), 3u);
  // The identified card's name showed in the kernel's information window.
  ASSERT_NE(Kernel().GetInfoDlg(), nullptr);

  // Absent empties the items; hiding removes the icon, the next state shows it again.
  EXPECT_EQ(qemAddChipMenuItem(r, 4790, 0x2000), 0);
  EXPECT_EQ(Reader(0).GetMenuItems().size(), 1u);
  EXPECT_EQ(qemCardAbsent(r, 3), 0);
  EXPECT_TRUE(Reader(0).GetMenuItems().empty());
  EXPECT_EQ(qemHideChipIcon(r), 0);
  EXPECT_EQ(ShellTip(Reader(0).GetNotifyIcon()), "<none>");
  EXPECT_EQ(qemCardPresent(r, 3), 0);
  // The tip is the reader's name because the Absent call before the hiding had reset it; Present
  // sets an icon and leaves the tip alone.
  EXPECT_EQ(ShellTip(Reader(0).GetNotifyIcon()), r);
  // A hidden reader not yet known is an entry with source id 0, nothing shown.
  EXPECT_EQ(qemHideChipIcon("Reader 2"), 0);
  ASSERT_EQ(CqemTrayLibMgr::Get().GetReaderCount(), 2u);
  EXPECT_EQ(Reader(1).GetSourceId(), 0u);
  EXPECT_FALSE(Reader(1).GetNotifyIcon().IsShown());
}

TEST_F(TrayExportsTest, ReaderMenuCarriesTheSourceIdAndPostsTheChosenCommand) {
  // The source id sits in the last digits of each command: with id 5, 0x1600 becomes 0x1605 and an
  // added 0x2000 becomes 0x2005. This is how the kernel can tell which reader a chosen command
  // belongs to.
  qemAddChipTray("Reader 5", 5);
  CqemTrayReaderIcon& reader = Reader(0);
  EXPECT_EQ(Commands(Entries(reader.BuildMenu())),
            (std::vector<UINT>{0x1605, 0, 0x1705, 0x1905, 0, 0x1805}));
  qemAddChipMenuItem("Reader 5", 4790, 0x2000);
  qemAddChipMenuItem("Reader 5", 4790, 0x2000);
  const auto entries = Entries(reader.BuildMenu());
  // The item was added twice but appears once, in front of the fixed entries and with a separator
  // of its own.
  EXPECT_EQ(Commands(entries), (std::vector<UINT>{0x2005, 0, 0x1605, 0, 0x1705, 0x1905, 0, 0x1805}));
  EXPECT_EQ(entries[7].text, TrayText(4784));

  // Choosing the added item through the real menu posts 0x2005 to the kernel window.
  QTimer chooser;
  // OnIconClick does not return until the menu is closed, so the choice has to come from a timer
  // that fires inside the menu's own event loop. It polls until the menu is visible.
  chooser.setInterval(50);
  QObject::connect(&chooser, &QTimer::timeout, [&chooser] {
    if (CBmpMenu* menu = CBmpMenu::ActiveTopLevel(); menu && menu->isVisible()) {
      // Stopped before the choice, so that a further tick cannot choose a second time while the
      // menu closes.
      chooser.stop();
      menu->Bar()->Choose(0, false);
    }
  });
  chooser.start();
  reader.OnIconClick();
  chooser.stop();
  // The command is posted and not sent, so it arrives only when events are pumped after the click
  // has returned.
  ASSERT_TRUE(PumpUntil([&] { return !m_kernel.Taken(WM_COMMAND).empty(); }));
  EXPECT_EQ(m_kernel.Taken(WM_COMMAND)[0].wParam, 0x2005u);
}

TEST_F(TrayExportsTest, KernelMenuDropsARepeatedPairAndStartsWithTheFixedEntries) {
  EXPECT_EQ(Commands(Entries(Kernel().BuildMenu())),
            (std::vector<UINT>{0x1600, 0x1700, 0x2100, 0x1900, 0, 0x1800}));
  EXPECT_EQ(Entries(Kernel().BuildMenu())[0].text, TrayText(4786));
  EXPECT_EQ(qemAddSEMMenuItem(4790, 0x3000), 0);
  EXPECT_EQ(qemAddSEMMenuItem(4790, 0x3000), 0);
  // Text and command together make the pair: the same text with another command is a new item.
  EXPECT_EQ(qemAddSEMMenuItem(4790, 0x3001), 0);
  EXPECT_EQ(Commands(Entries(Kernel().BuildMenu())),
            (std::vector<UINT>{0x3000, 0x3001, 0, 0x1600, 0x1700, 0x2100, 0x1900, 0, 0x1800}));
}

TEST_F(TrayExportsTest, RotationStepsEvery500MsAndStopRestoresAtOnce) {
  CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
  const std::string busyTip = TrayText(kRotationToolTipText);
  ASSERT_FALSE(busyTip.empty());
  EXPECT_EQ(qemStopSEMRotation(), 0) << "stopping what never started does nothing";
  EXPECT_EQ(Kernel().GetRotationFrame(), 0);
  // Started from a kernel thread: the timer still lives on the GUI thread.
  std::thread worker([] { qemStartSEMRotation(); });
  // Pumping comes before the join. The worker's call is carried out on this thread, so joining
  // first could leave each thread waiting for the other.
  ASSERT_TRUE(PumpUntil([&] { return Kernel().IsRotating(); }));
  worker.join();
  EXPECT_EQ(Kernel().GetRotationFrame(), 110);
  EXPECT_EQ(ShellTip(Kernel().GetNotifyIcon()), busyTip);
  QElapsedTimer clock;
  clock.start();
  // Four steps, the last of which wraps from 113 back to 110. Each frame is awaited by itself, so
  // a skipped frame fails as well.
  for (LONG frame : {111, 112, 113, 110}) {
    ASSERT_TRUE(PumpUntil([&] { return Kernel().GetRotationFrame() == frame; }, 1500)) << frame;
    EXPECT_EQ(Kernel().GetNotifyIcon().GetIcon(), manager.GetDesignIcon(frame));
  }
  // The clock starts a little after the first frame was set, so the first step may come early by
  // that much. Four steps of 500 ms therefore have to take at least 1500 ms, not 2000; the upper
  // limit of 3000 ms leaves a second for a slow machine.
  EXPECT_GE(clock.elapsed(), 3 * kRotationIntervalMs);
  EXPECT_LT(clock.elapsed(), 4 * kRotationIntervalMs + 1000);
  // A second start is the same animation (its frame goes on).
  Pump(kRotationIntervalMs + 50);
  const LONG before = Kernel().GetRotationFrame();
  EXPECT_EQ(qemStartSEMRotation(), 0);
  EXPECT_EQ(Kernel().GetRotationFrame(), before);

  EXPECT_EQ(qemStopSEMRotation(), 0);
  EXPECT_FALSE(Kernel().IsRotating());
  EXPECT_EQ(Kernel().GetNotifyIcon().GetIcon(), manager.GetDesignIcon(110));
  EXPECT_EQ(ShellTip(Kernel().GetNotifyIcon()), kProductToolTip);
  // Longer than one interval, so a timer left running would have changed the icon by the check.
  Pump(kRotationIntervalMs + 100);
  EXPECT_EQ(Kernel().GetNotifyIcon().GetIcon(), manager.GetDesignIcon(110)) << "no tick after stop";
}

TEST_F(TrayExportsTest, AlertSetsTheTipAndShowsABalloon) {
  // The headline is the last argument of the export but becomes the balloon's title; the first
  // argument goes to the tool tip.
  EXPECT_EQ(qemMMVAlert("Stopping", "The manager is stopping", "Varentek Quillbox"), 0);
  std::string title, text;
  ASSERT_TRUE(platform::ui::NotifyIconBalloon(Kernel().GetNotifyIcon().GetWindow(), 1, &title, &text));
  EXPECT_EQ(title, "Varentek Quillbox");
  EXPECT_EQ(text, "The manager is stopping");
  EXPECT_EQ(ShellTip(Kernel().GetNotifyIcon()), "Stopping");
}

TEST_F(TrayExportsTest, ColoursAndInformationWithTheProductName) {
  EXPECT_EQ(qemSetDsgnColors(0x112233, 0x445566), 0);
  EXPECT_EQ(CqemTrayLibMgr::Get().GetDesignColor1(), 0x112233u);
  EXPECT_EQ(CqemTrayLibMgr::Get().GetDesignColor2(), 0x445566u);
  const std::string text = TrayText(5193);
  ASSERT_NE(text.find("%1"), std::string::npos);
  EXPECT_EQ(qemShowInformation(5193), 0);
  ASSERT_NE(Kernel().GetInfoDlg(), nullptr);
  // The expected text is put together from the parts around the placeholder: "Stop %1 now" would
  // become "Stop Varentek Quillbox now". The + 2 steps over the two characters of "%1".
  EXPECT_EQ(Kernel().GetInfoDlg()->GetText(), text.substr(0, text.find("%1")) + "Varentek Quillbox" +
                                                  text.substr(text.find("%1") + 2));
  EXPECT_TRUE(Kernel().GetInfoDlg()->IsShown());
  EXPECT_EQ(qemHideInformation(), 0);
  EXPECT_FALSE(Kernel().GetInfoDlg()->IsShown());
}

// The kernel waits for these calls: they answer while the note still slides, from another
// thread as from this one, and the note then slides in and out on its own.
TEST_F(TrayExportsTest, InformationCallsAnswerWhileTheNoteSlides) {
  // IsShown tells what was last asked for, while isVisible and IsMoving tell what the window is
  // doing. The test relies on the difference: after both calls the note counts as hidden though it
  // is still on screen and moving.
  QElapsedTimer asked;
  asked.start();
  std::thread kernel([] {
    qemShowInformation(5193);
    qemHideInformation();
  });
  // The calls reach this (the GUI) thread while it pumps.
  const bool answered =
      PumpUntil([&] { return Kernel().GetInfoDlg() && !Kernel().GetInfoDlg()->IsShown(); });
  kernel.join();
  ASSERT_TRUE(answered);
  // Calls that waited for the slides would need the full 700 ms, so a limit of 400 ms separates
  // the two ways of working.
  EXPECT_LT(asked.elapsed(), 400) << "a slide in and out takes about 700 ms";
  CqemTrayInfoDlg& note = *Kernel().GetInfoDlg();
  EXPECT_TRUE(note.IsMoving());
  EXPECT_TRUE(note.isVisible()) << "it has begun to show";
  EXPECT_TRUE(PumpUntil([&] { return !note.IsMoving(); }));
  EXPECT_FALSE(note.isVisible());
}

// The stop is for good in a process: these run in a child of their own.
class TrayStopTest : public TrayExportsTest {};

TEST_F(TrayStopTest, AfterStopNoExportChangesAnything) {
  // In this style the child starts the program again and runs this test from the beginning, SetUp
  // included. It has its own started tray to stop, and the parent's stop flag stays clear for the
  // tests that follow.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child cannot report through the test macros, so it folds its checks into the exit code.
  // _Exit leaves at once, without destructors or TearDown, which would otherwise work on a tray
  // that is already stopped.
  EXPECT_EXIT(
      {
        qemAddChipTray("Reader 1", 1);
        const bool stopped = qemStopTray() == 0 && TrayStopping();
        const bool released = CqemTrayLibMgr::Get().GetKernelIcon() == nullptr &&
                              CqemTrayLibMgr::Get().GetReaderCount() == 0;
        const bool calls = qemStartTray(Number(m_kernel.Handle()), 0) == 0 &&
                           qemAddChipTray("Reader 1", 1) == 0 && qemStartSEMRotation() == 0 &&
                           qemAddSEMMenuItem(1, 2) == 0 && qemMMVAlert("a", "b", "c") == 0;
        const bool unchanged = CqemTrayLibMgr::Get().GetKernelIcon() == nullptr &&
                               CqemTrayLibMgr::Get().GetReaderCount() == 0;
        std::_Exit(stopped && released && calls && unchanged ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TrayStopTest, StopGoesOnAfterThreeSecondsBesideABusyCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the busy flag set and never cleared, the stop has to use up its waiting time. The range
  // from 2900 to 4500 ms allows for timer rounding and a slow machine, and the release must still
  // have happened afterwards.
  EXPECT_EXIT(
      {
        TrayBusy() = true;  // a call that does not end
        QElapsedTimer clock;
        clock.start();
        qemStopTray();
        const qint64 took = clock.elapsed();
        const bool released = CqemTrayLibMgr::Get().GetKernelIcon() == nullptr;
        std::_Exit(took >= 2900 && took < 4500 && released && TrayStopping() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
