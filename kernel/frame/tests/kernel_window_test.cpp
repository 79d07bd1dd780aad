// The kernel window's handlers on the kernel's own statics: reader events against the recording
// tray, the readers' PIN timers, the exit's messages and host callback, the workstation lock,
// the help stand-in, the card assistant's command line and the property sheets' pages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_commands.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/tray_client.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_exit.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/contract/card_ids.h"
#include "platform/os/process.h"
#include "platform/os/win_errors.h"
#include "platform/ui/message.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/window.h"
#include "platform/ui/window_procedure.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

// A path that does not exist yields an empty vector, because the first getline on an unopened
// stream fails. Tests lean on this: they delete the log, and an absent log then means that no call
// was recorded.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every case works on kernel statics that outlive it: the window, the token list, the tray and the
// notify token. SetUp therefore builds the state from an emptied list and TearDown takes it down
// again. A case that sets other kernel fields has to reset them itself.
class KernelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A thread that is already initialised answers S_FALSE, which is 1 and also counts as success,
    // hence the comparison with S_OK instead of equality. Both results need the CoUninitialize in
    // TearDown.
    ASSERT_GE(CoInitialize(nullptr), S_OK);
    m_log = std::string(std::getenv("QEM_TEST_TMP")) + "/window-tray.log";
    fs::remove(m_log);
    setenv("QEM_TRAY_LOG", m_log.c_str(), 1);
    setenv("QEM_KERNEL_PAUSE_MS", "0", 1);
    // The window has to exist before the reader entry is built, since the entry stores the
    // window's handle below.
    ASSERT_TRUE(CqemKernelMainWindow().Create());
    auto tray = std::make_unique<CqemTrayClient>(1, (std::string(QEM_TEST_TRAY) + "/complete/").c_str());
    // The connection is checked while the fixture still owns the client; after the move the
    // kernel's static holds it, until TearDown replaces it with null.
    ASSERT_EQ(tray->Connect(), QEM_S_OK);
    CqemSetKernelTray(std::move(tray));

    CqemTokenList& list = CqemKernelTokenList();
    list.Clear();
    // This entry takes index 0, so the reader added next lands at index 1. That 1 returns
    // throughout the cases: as the first argument of OnReaderEvent, as timer id and message
    // 0x8001, and as the last digit of commands such as 0x1601.
    ASSERT_EQ(list.Add(std::make_shared<CqemTokenEntry>()), QEM_S_OK);  // the placeholder
    m_reader = std::make_shared<CqemTokenEntry>();
    // The reader name and the display name differ on purpose of the checks: the expected log lines
    // show which of the two a tray call was given, "Reader A 00" for qemCardUnknown but "Reader A"
    // for qemCardAbsent.
    m_reader->m_strReaderName.SetText("Reader A 00");
    m_reader->m_strDisplayName.SetText("Reader A");
    m_reader->m_lCapabilities = 1;
    m_reader->m_pTokenModule = &m_tokenModule;  // unbound: the session close sends nothing
    m_reader->m_hKernelWindow = CqemKernelMainWindow().GetHandle();
    ASSERT_EQ(list.Add(m_reader), QEM_S_OK);
    ASSERT_EQ(m_reader->m_lIndex, 1);
    // The log is deleted a second time so that anything written while connecting does not count;
    // Calls() then holds just what the case itself caused.
    fs::remove(m_log);
  }
  void TearDown() override {
    // The reader's card pointer does not own the card, and a case's local card is already
    // destroyed when TearDown runs. The pointer has to go before the list is cleared. The null
    // check covers a SetUp that failed before the reader was made, as TearDown runs then too.
    if (m_reader) m_reader->m_pCard = nullptr;
    CqemKernelTokenList().Clear();
    CqemSetKernelTray(nullptr);
    CqemKernelMainWindow().Destroy();
    CoUninitialize();
  }
  std::vector<std::string> Calls() const { return Lines(m_log); }
  // The stopping case's body (it runs in a child process).
  void StopAndExit();

  // A card with its card-application module (export flag set) in the reader.
  std::shared_ptr<CqemCardEntry> InsertCard() {
    // The card holds the reader through a shared pointer while the reader refers back with a raw
    // one, so the two form no ownership cycle. The caller must keep the returned pointer for as
    // long as the reader shows the card.
    auto card = std::make_shared<CqemCardEntry>();
    card->m_pCardAppModule = &m_appModule;
    card->m_strApplicationText.SetText("Testkarte");
    card->m_pTokenEntry = m_reader;
    m_reader->m_pCard = card.get();
    return card;
  }

  std::string m_log;
  // The modules are declared before m_reader, so they are destroyed after it; the reader and the
  // card hold plain pointers to them.
  CqemModule m_tokenModule;
  CqemCardModuleEntry m_appModule;
  std::shared_ptr<CqemTokenEntry> m_reader;
};

TEST_F(KernelWindowTest, ReaderEventsShowTheirStatesInTheTray) {
  CqemKernelWindow& window = CqemKernelMainWindow();
  // The return value tells whether the code is known: 0 for a recognised event, even when no
  // reader has that index, and 1 for a code the window does not know. Neither of the two calls may
  // reach the tray.
  EXPECT_EQ(window.OnReaderEvent(7, 0, 0x8097), 0) << "no entry at 7: taken, nothing done";
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8099), 1) << "unknown code";
  EXPECT_TRUE(Calls().empty());

  // Code 0x8097 sets bit 0 of the reader flags and 0x8096 clears it again; 0x8083 is sent in
  // between. The log is compared once after all three, so the order of calls across the events is
  // checked as well.
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8097), 0);
  EXPECT_EQ(m_reader->m_dwReaderFlags & 1u, 1u);
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8083), 0);
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8096), 0);
  EXPECT_EQ(m_reader->m_dwReaderFlags & 1u, 0u);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"qemCardAbsent Reader A|1", "qemStopSEMRotation",
                                      "qemCardUnknown Reader A 00|1", "qemShowInformation 4910",
                                      "qemHideInformation", "qemHideChipIcon Reader A"}));
}

TEST_F(KernelWindowTest, AnIdentifiedCardGetsItsLabelAndMenuAndItsRemovalFreesTheReader) {
  CqemKernelWindow& window = CqemKernelMainWindow();
  // This flag makes the menu item appear in the log below, where its command is printed in
  // decimal: 8192 is 0x2000. It is cleared before the removal further down.
  m_appModule.m_lFlags = 0x100000;
  const auto card = InsertCard();
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8082), 0);
  EXPECT_EQ(window.DisplayState(1), 5u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "qemStopSEMRotation", "qemCardIdentified Reader A 00|Testkarte|1",
                         "qemAddChipMenuItem Reader A 00|4899|8192", "qemHideInformation"}))
      << "no qemSCA in the kernel's folder: no card assistant item";

  fs::remove(m_log);
  m_reader->m_bPinVerified = 1;
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8089), 0);
  // Only the second call is compared. at() throws when fewer calls were logged, which fails the
  // case instead of reading past the end.
  EXPECT_EQ(Calls().at(1), "qemCardActive Reader A 00|1");

  fs::remove(m_log);
  m_appModule.m_lFlags = 0;
  auto pin = std::make_unique<CqemPinEntry>();
  pin->m_lStatus = static_cast<LONG>(QEM_S_OK);
  pin->m_bVerifiedFor[0] = 1;
  // The unique pointer moves into the card's list, so this raw pointer is the way to look at the
  // PIN afterwards. It stays valid because the local card outlives the reader's reference to it.
  CqemPinEntry* verified = pin.get();
  card->m_pins.Add(std::move(pin));
  card->m_data.Set("CAN;", CqemString("123456"));
  // The text is copied before the event, since the stamp is a kernel static and would otherwise be
  // compared with itself.
  const std::string stampBefore = CqemKernelCardChangeStamp().Text();
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x808B), 0);
  EXPECT_EQ(m_reader->m_pCard, nullptr);
  EXPECT_NE(CqemKernelCardChangeStamp().Text(), stampBefore) << "the removal moves the stamp";
  CqemString kept;
  EXPECT_FALSE(card->m_data.Get("CAN;", kept)) << "a CAN typed for the card goes with it";
  EXPECT_EQ(card->m_pTokenEntry->m_lIndex, 0) << "the card now points at the placeholder";
  EXPECT_EQ(verified->m_bVerifiedFor[0], 0) << "the PIN forgets its verification";
  EXPECT_EQ(m_reader->m_lSessionState, kQemSessionPoweredOff);
  EXPECT_EQ(window.DisplayState(1), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"qemStopSEMRotation", "qemCardAbsent Reader A|1"}));

  fs::remove(m_log);
  // The reader has been empty since the removal above, so an identification now has no card to
  // show. The window is expected to post itself event 0x8083 instead of handling it within the
  // call.
  m_reader->m_dwIdentifyFlags = 0x200;
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8082), 0) << "no card: an unknown one is posted";
  MSG message{};
  // A reader's message number is 0x8000 plus its index and lParam carries the event code, so
  // 0x8001 with 0x8083 is that event for reader 1. The filter lets just this number through, and
  // PM_REMOVE leaves none behind in the queue.
  ASSERT_TRUE(PeekMessageA(&message, window.GetHandle(), 0x8001, 0x8001, PM_REMOVE));
  EXPECT_EQ(message.lParam, 0x8083);
}

// A tray whose first call dispatches the kernel thread's messages while it waits, as the tray
// library's call to its GUI thread and a call into the tray's process do.
class WaitingTray final : public CqemTrayClient {
 public:
  WaitingTray() : CqemTrayClient(1) {}
  LONG ShowInformation(LONG textId) noexcept override {
    return Note("ShowInformation " + std::to_string(textId));
  }
  LONG HideInformation() noexcept override { return Note("HideInformation"); }
  LONG StartRotation() noexcept override { return Note("StartRotation"); }
  LONG StopRotation() noexcept override { return Note("StopRotation"); }
  LONG CardIdentify(const WCHAR*, LONG) noexcept override { return Note("CardIdentify"); }
  LONG CardUnknown(const WCHAR*, LONG) noexcept override { return Note("CardUnknown"); }
  LONG CardAbsent(const WCHAR*, LONG) noexcept override { return Note("CardAbsent"); }
  std::vector<std::string> m_calls;

 private:
  LONG Note(const std::string& call) {
    m_calls.push_back(call);
    // The call is recorded before the messages are pumped, so the list shows the order in which
    // calls began. Calls made by handlers running inside the pump see a size above 1 and do not
    // pump again, which keeps the nesting to one level.
    if (m_calls.size() == 1) PumpMessages();
    return 0;
  }
};

TEST_F(KernelWindowTest, AnEventArrivingDuringATrayCallIsHandledAfterTheEventInProgress) {
  auto owned = std::make_unique<WaitingTray>();
  // The kernel owns the tray after the move; the raw pointer serves to read the record and is
  // valid until TearDown sets another tray.
  WaitingTray* tray = owned.get();
  CqemSetKernelTray(std::move(owned));
  CqemKernelWindow& window = CqemKernelMainWindow();
  // The card goes while its identification's start is being shown; the ring's next event
  // waits meanwhile.
  CqemKernel().m_events.Clear();
  // The case puts work in three places: another reader's event in the ring, the removal of reader
  // 1 as a posted message, and a timer message. All three are waiting when the first tray call
  // pumps.
  ASSERT_TRUE(CqemKernel().m_events.Push(0x8002, 0, 0x8083));  // another reader's
  ASSERT_TRUE(PostMessageA(window.GetHandle(), 0x8001, 0, 0x808B));
  ASSERT_TRUE(PostMessageA(window.GetHandle(), WM_TIMER, 0x8001, 0));
  // Were the removal handled inside the first tray call, StopRotation and CardAbsent would stand
  // directly after ShowInformation and the identification would finish last. The expected order
  // and the display state 0 show that it waited; the ring's count of 1 shows that the pumped timer
  // took nothing.
  EXPECT_EQ(window.OnReaderEvent(1, 0, 0x8081), 0);
  EXPECT_EQ(tray->m_calls,
            (std::vector<std::string>{"ShowInformation 4908", "StartRotation", "CardIdentify",
                                      "StopRotation", "CardAbsent"}));
  EXPECT_EQ(window.DisplayState(1), 0u);
  EXPECT_EQ(CqemKernel().m_events.GetCount(), 1u) << "taken at the next tick";
  CqemKernel().m_events.Clear();
}

TEST_F(KernelWindowTest, TheReaderTimerSpendsPinTimeLimitsAndClosesTheSession) {
  struct Case {
    DWORD limits[3];
    BYTE verified[3];
    int ticksOpen;  // ticks after which the session is still open; -1: it never closes
  };
  // The longest limit among the verified scopes decides. With limits 3 and 1, both verified, the
  // session survives two ticks and closes on the third. In the last row only the limit of 1 is
  // verified, so the first tick closes it.
  const Case cases[] = {
      {{2, 0, 0}, {1, 0, 0}, 1},
      {{3, 1, 0}, {1, 1, 0}, 2},
      {{0xFFFFFFFFu, 1, 0}, {1, 1, 0}, -1},
      {{1, 0xFFFFFFFFu, 0}, {1, 0, 0}, 0},  // the unverified scope's -1 does not keep it
  };
  CqemKernelWindow& window = CqemKernelMainWindow();
  for (const Case& c : cases) {
    const auto card = InsertCard();
    auto pin = std::make_unique<CqemPinEntry>();
    pin->m_lStatus = static_cast<LONG>(QEM_S_OK);
    for (int s = 0; s < 3; ++s) {
      pin->m_dwTimeLimits[s] = c.limits[s];
      pin->m_bVerifiedFor[s] = c.verified[s];
    }
    CqemPinEntry* entry = pin.get();
    card->m_pins.Add(std::move(pin));
    // Each round starts with an open session again, because the previous one may have left the
    // reader powered off.
    m_reader->m_lSessionState = 2002;
    int tick = 0;
    // The loop counts the closing tick too: a limit of 2 gives tick 2, which is ticksOpen + 1. The
    // bound of 6 lies above the longest expected run of 3 and ends the row that never closes.
    for (; tick < 6 && m_reader->m_lSessionState == 2002; ++tick) window.OnTimer(0x8001);
    if (c.ticksOpen < 0) {
      EXPECT_EQ(m_reader->m_lSessionState, 2002) << "-1 never expires";
      EXPECT_EQ(entry->m_dwTimeLimits[0], 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(tick, c.ticksOpen + 1) << c.limits[0];
      EXPECT_EQ(m_reader->m_lSessionState, kQemSessionPoweredOff);
      EXPECT_EQ(entry->m_bVerifiedFor[0], 0);
    }
    window.OnTimer(0x8000);  // the placeholder's id counts nothing
    // The round's card dies at the end of the loop body, so the reader must let go of it here.
    m_reader->m_pCard = nullptr;
  }
}

// The callback is a plain function without a context argument, so it can report only through
// globals. Each case sets the counter to 0 before it triggers an exit.
LRESULT g_calls = 0;
HWND g_window = nullptr;
UINT g_message = 0;
LRESULT RecordingCallback(HWND window, UINT message, WPARAM, LPARAM) {
  ++g_calls;
  g_window = window;
  g_message = message;
  return 0;
}

UINT g_hostMessage = 0;
LRESULT HostWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) g_hostMessage = message;
  // Everything is passed on, the recorded message too. Creation depends on this: a window
  // procedure answering 0 to WM_NCCREATE would make CreateWindowExA fail.
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(KernelWindowTest, TheExitTellsTheHostAndEmptiesTheReaderList) {
  CqemSEM& sem = CqemKernel();
  // The kernel's notify field is a DWORD, too small for a 64-bit function address, so the
  // procedure is registered and a token stands for it.
  const DWORD token = platform::WindowProcedureToken(&RecordingCallback);
  ASSERT_NE(token, 0u);

  // The in-process tray: only the callback, with WM_QUIT, once.
  sem.m_bInProcessTray = 1;
  sem.m_dwHostNotify = token;
  g_calls = 0;
  const std::string stampBefore = CqemKernelCardChangeStamp().Text();
  EXPECT_EQ(CqemKernelExit(sem), QEM_S_OK);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(g_window, nullptr);
  EXPECT_EQ(CqemKernelTokenList().GetCount(), 0u);
  EXPECT_NE(CqemKernelCardChangeStamp().Text(), stampBefore) << "the readers' cards went too";
  // The second exit finds an empty list and no callback, and still succeeds. Since the first exit
  // dropped the token, the next part of the case has to set it again.
  EXPECT_EQ(CqemKernelExit(sem), QEM_S_OK);
  EXPECT_EQ(g_calls, 1) << "the callback is forgotten";

  // The host's window gets WM_QUERYENDSESSION posted and the callback names it.
  sem.m_bInProcessTray = 0;
  sem.m_dwHostNotify = token;
  WNDCLASSA host{};
  host.lpfnWndProc = HostWindow;
  host.lpszClassName = "qemSEMx_wclassVarentek Quillbox 2.8";
  ASSERT_TRUE(RegisterClassA(&host));
  HWND hostWindow = CreateWindowExA(0, host.lpszClassName, "host", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    nullptr, nullptr);
  ASSERT_TRUE(hostWindow);
  g_calls = 0;
  EXPECT_EQ(CqemKernelExit(sem), QEM_S_OK);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_window, hostWindow);
  EXPECT_EQ(g_message, static_cast<UINT>(WM_QUERYENDSESSION));
  // The exit only posts to the window, so the procedure has not run yet. The queue has to be
  // dispatched before g_hostMessage can be checked.
  MSG message{};
  while (PeekMessageA(&message, hostWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  EXPECT_EQ(g_hostMessage, static_cast<UINT>(WM_QUERYENDSESSION));
  // The window goes first, because a class cannot be unregistered while a window of it exists. The
  // next case uses the same class name in another process and must not meet this one.
  DestroyWindow(hostWindow);
  UnregisterClassA(host.lpszClassName, nullptr);
  sem.m_dwHostNotify = 0;
}

TEST_F(KernelWindowTest, TheExitEndsTheRestarterAndTheHostOfOtherProcesses) {
  PeerProcess restarter({"serve", "qemSEMr_wclassVarentek Quillbox 2.8"});
  PeerProcess host({"serve", "qemSEMx_wclassVarentek Quillbox 2.8"});
  // Both peers must have their windows up before the exit runs, as it can only reach windows that
  // exist by then.
  ASSERT_TRUE(restarter.WaitReady());
  ASSERT_TRUE(host.WaitReady());
  CqemSEM& sem = CqemKernel();
  sem.m_bInProcessTray = 0;
  sem.m_dwHostNotify = platform::WindowProcedureToken(&RecordingCallback);
  g_calls = 0;
  EXPECT_EQ(CqemKernelExit(sem), QEM_S_OK);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_window, host.TopWindow());
  EXPECT_EQ(g_message, static_cast<UINT>(WM_QUERYENDSESSION));
  EXPECT_TRUE(host.Expect("query ")) << "WM_QUERYENDSESSION posted to the host";
  const std::optional<int> status = restarter.Wait();
  // An empty result means there is no exit status to read, so this has to stop the case before the
  // dereference below. The value is a raw wait status; WIFEXITED tells a normal end from a signal
  // before the code is read.
  ASSERT_TRUE(status) << "WM_QUIT ends the restarter's message loop";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(CqemKernelExit(sem), QEM_S_OK);
  EXPECT_EQ(g_calls, 1) << "the host is told once";
  sem.m_dwHostNotify = 0;
}

TEST_F(KernelWindowTest, TheWorkstationLockRunsTheSessionsLockCommand) {
  const std::string mark = std::string(std::getenv("QEM_TEST_TMP")) + "/locked";
  // The file is removed first, so finding it at the end proves that the command of this run
  // created it.
  fs::remove(mark);
  struct Case {
    std::string command;
    DWORD status;
  };
  // The rows cover a command that succeeds, one that runs but exits with a failure, and one that
  // cannot be started. The failures carry a Win32 error in the low word: 31 gives 0xEFFF001F and 3
  // gives 0xEFFF0003. The second row requires the lock call to wait for the command's exit code.
  const Case cases[] = {
      {"/usr/bin/touch \"" + mark + "\"", QEM_S_OK},
      {"/bin/false", 0xEFFF0000u | ERROR_GEN_FAILURE},
      {"/nonexistent/lock-program", 0xEFFF0000u | ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    setenv("QEM_LOCK_COMMAND", c.command.c_str(), 1);
    EXPECT_EQ(CqemLockWorkStation(), c.status) << c.command;
  }
  unsetenv("QEM_LOCK_COMMAND");
  EXPECT_TRUE(fs::exists(mark));
}

TEST_F(KernelWindowTest, TheHelpCommandCallsTheHelpLibrary) {
  const std::string log = std::string(std::getenv("QEM_TEST_TMP")) + "/help.log";
  fs::remove(log);
  setenv("QEM_HELP_LOG", log.c_str(), 1);
  // OnCommand answers false for a command the window took and true for one it leaves alone, as the
  // last check of this case shows with 0x3000.
  EXPECT_FALSE(CqemKernelMainWindow().OnCommand(0x2100));
  const auto lines = Lines(log);
  ASSERT_EQ(lines.size(), 1u);
  const auto handle = reinterpret_cast<std::uintptr_t>(CqemKernelMainWindow().GetHandle());
  // rfind with position 0 tests for a prefix; whatever follows the second bar is left open.
  EXPECT_EQ(lines[0].rfind("qemHelp " + std::to_string(handle) + "|0|", 0), 0u) << lines[0];
  EXPECT_TRUE(CqemKernelMainWindow().OnCommand(0x3000)) << "not a kernel command";
}

TEST(KernelCommands, AReaderNameIsOneArgumentOfTheCommandLine) {
  const std::string program = "/opt/Quillbox Suite/qemSCA";
  // Each name must come back as exactly one argument, the empty one included, so quoting cannot be
  // skipped for it. Names ending in a backslash are the delicate ones: unescaped, the backslash
  // would swallow the closing quote. The program path has a blank and needs quoting itself.
  for (const std::string name :
       {"Reader A 00", "plain", "", "say \"hi\"", "C:\\x y\\", "tail\\", "two  blanks\\\\\"q"}) {
    const std::string line = CqemQuoteArgument(program) + " " + CqemQuoteArgument(name);
    EXPECT_EQ(platform::SplitCommandLine(line), (std::vector<std::string>{program, name})) << line;
  }
}

TEST_F(KernelWindowTest, TheSheetsChooseTheirPages) {
  using Pages = std::vector<std::string>;
  auto pages = [](UINT command) {
    const CqemSheetChoice choice = CqemKernelSheetPages(command);
    return Pages(choice.pages.begin(), choice.pages.end());
  };
  EXPECT_EQ(pages(0x1600), (Pages{"CqemDlgPpPropQem"}));
  // The low digits select the reader: 0x1605 asks for index 5, which the list does not have, and
  // yields no pages. Reader 1 without a card has one page; the card and PIN inserted below raise
  // that to three.
  EXPECT_EQ(pages(0x1605), Pages{}) << "no reader at 5";
  EXPECT_EQ(pages(0x1601), (Pages{"CqemDlgPpPropSct"}));
  const auto card = InsertCard();
  card->m_pins.Add(std::make_unique<CqemPinEntry>());
  EXPECT_EQ(pages(0x1601), (Pages{"CqemDlgPpPropSct", "CqemDlgPpPropSc", "CqemDlgPpPropScPins"}));
  EXPECT_EQ(pages(0x1700), (Pages{"CPropPage1", "CPropPage2", "CqemDlgPpPropAlgs"}))
      << "no card modules loaded: no card pages";
  EXPECT_EQ(CqemKernelSheetPages(0x1700).titleText, 4780u);
}

// Last in this file: the kernel's stopping state cannot be undone within the process.
// The kernel's stop is for good in a process: the case runs in a child of its own.
TEST_F(KernelWindowTest, AStoppingKernelStartsNothingButStillExits) {
  // In this style the child starts the test program afresh and runs this case from the beginning,
  // SetUp included, instead of continuing from a fork. The parent judges the child by its exit
  // code.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopAndExit();
        ExitChild();
      },
      ::testing::ExitedWithCode(0), "");
}

void KernelWindowTest::StopAndExit() {
  const std::string script = std::string(std::getenv("QEM_TEST_TMP")) + "/answer-boxes.txt";
  std::ofstream(script) << "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n";
  setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
  CqemKernelWindow& window = CqemKernelMainWindow();
  // The message box's line on stderr: `message box "<caption>": <text> -> <scripted answer>`.
  auto boxes = [&](WPARAM command) {
    // Collects the text and the answer of each message box a command raised. A line `message box
    // "A": Text -> IDOK` yields `Text -> IDOK`; the search resumes at the end of that line, so
    // several boxes come back in order.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.OnCommand(command));
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<std::string> texts;
    for (std::size_t at = 0; (at = log.find("message box \"", at)) != std::string::npos;) {
      const std::size_t text = log.find("\": ", at) + 3;
      const std::size_t end = log.find('\n', text);
      texts.push_back(log.substr(text, end - text));
      at = end;
    }
    return texts;
  };
  const std::string noCertificate = std::string(CqemKernelText(5087).GetText()) + " -> IDOK";
  const std::string stopping = std::string(CqemKernelText(847).GetText()) + " -> IDOK";

  const auto card = InsertCard();
  EXPECT_EQ(boxes(kQemCommandExport + 1), std::vector<std::string>{noCertificate})
      << "a card without keys has no certificate to export";
  EXPECT_EQ(boxes(kQemCommandExport + 5), std::vector<std::string>{noCertificate}) << "no reader";

  CqemKernel().SetStopping();
  // The export command showed the certificate text above for the same reader and card; now it must
  // show the stopping text. So the stop is tested before the command looks at the card.
  for (const UINT command : {kQemCommandCardAssistant + 1, kQemCommandCardClient, kQemCommandExport + 1,
                             kQemCommandHelp}) {
    EXPECT_EQ(boxes(command), std::vector<std::string>{stopping}) << std::hex << command;
    // BeginCommand would be refused if a command had left its step open. The EndCommand below
    // closes the step opened by this check, or the next round would be refused itself.
    EXPECT_TRUE(window.BeginCommand()) << "the refused command left no modal step behind";
    window.EndCommand();
  }
  m_reader->m_pCard = nullptr;
  // No box may appear: the exit is the one command here that the stopping state does not refuse.
  EXPECT_TRUE(boxes(kQemCommandExit).empty());
  EXPECT_EQ(CqemKernelTokenList().GetCount(), 0u) << "the exit ran: the reader list is empty";
  unsetenv("QEM_DIALOG_SCRIPT");
}

}  // namespace
