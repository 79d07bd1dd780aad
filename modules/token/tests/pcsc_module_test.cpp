// qem0pcsc as a host sees it: the staged module through the core binder, a private pcscd with
// the two readers of a vpcd line (the card simulator in the first), and a window whose queue
// collects the reader messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/path.h"
#include "platform/os/text.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The watch posts one of these codes as the lParam of a reader message, and the tests compare
// whole lists of them, so their order counts too: a reader is attached before its card is
// inserted, and a card is removed before its reader is.
constexpr DWORD kInserted = 0x8080, kRemoved = 0x808B, kReaderRemoved = 0x8096,
                kAttached = 0x8097;

// Item numbers such as 0x80001140 do not fit a positive LONG and arrive negative with the same 32
// bits. VT_I4 owns no memory, so the result can be passed on without a VariantClear.
VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// An argument VARIANT that frees what it holds after the call.
struct Arg {
  VARIANT v;
  Arg() { VariantInit(&v); }
  // The source is left empty, so that of the two destructors just one frees the string or array.
  Arg(Arg&& other) noexcept : v(other.v) { VariantInit(&other.v); }
  ~Arg() { VariantClear(&v); }
  // A shallow copy: callee and Arg share the same memory. A temporary Arg lives until the end of
  // the full expression, which covers the module call it is passed to but nothing after it.
  operator VARIANT() const { return v; }  // NOLINT(google-explicit-constructor)
};

Arg Text(const std::string& text) {
  Arg arg;
  VARIANT& v = arg.v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  // The length is given in UTF-16 units, so the string is taken by count and not up to a first
  // zero.
  v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                static_cast<UINT>(wide.size()));
  return arg;
}

Arg Bytes(const std::string& bytes) {
  Arg arg;
  CqemString value;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(value.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(CqemBytesToVariant(&arg.v, value), QEM_S_OK);
  return arg;
}

std::string BytesOf(const VARIANT& v) {
  CqemString bytes;
  // The marker keeps a value of the wrong type apart from an empty byte string, and it shows up
  // readable in a failed comparison.
  if (CqemVariantToBytes(v, bytes) != QEM_S_OK) return "<not bytes>";
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
}

// Takes two digits at a time, so "9F7F" becomes the bytes 9F and 7F. A single digit left at the
// end is dropped.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Each test gets its own daemon, port, simulated card and window. The module is not loaded by
// SetUp, so a test can first write the ignore file or replace the daemon. Messages gather in
// m_messages through Drain, and a test clears them when its next expected list is to start from
// nothing.
class PcscModule : public ::testing::Test {
 protected:
  void SetUp() override {
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    fs::create_directories(windows);
    m_ignoreFile = fs::path(windows) / "qem0pcsc.ini";
    // The port must be chosen before the daemon starts, since Lines() writes it into the reader
    // line, and the simulated card connects to the same one.
    m_port = qem::testing::FreePortPair();
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(Lines());
    for (int slot = 0; slot < 2; ++slot) m_readers[slot] = qem::testing::VpcdReaderName("QemSim", slot);
    m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port);
    m_card->Insert();
    // Without this wait a test could load the module while the first reader still looks empty, and
    // the expected first messages would not hold.
    ASSERT_TRUE(qem::testing::WaitForCard(m_readers[0], true)) << m_daemon->Output();

    // Nothing of an earlier test's window stays in this thread's queue.
    for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) {
    }
    // The registration's result is not looked at, because a second test in the same process
    // registers the same class name again. What counts is that the window exists, which is
    // asserted below.
    WNDCLASSA type{};
    type.lpfnWndProc = DefWindowProcA;
    type.lpszClassName = "QemTokenTestWindow";
    RegisterClassA(&type);
    m_window = CreateWindowExA(0, "QemTokenTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }

  // The order matters: the watch posts to the window, so it is stopped and the module unloaded
  // before the window goes, and the card leaves before the daemon it is connected to.
  void TearDown() override {
    // A test may have failed before loading, and then there is no module to send the stop job to.
    if (m_module.m_bLoaded) {
      LONG result = 0;
      m_module.DoJob(0x4103, Number(0), 0x40000000, &result);
    }
    m_module.Unload();
    DestroyWindow(m_window);
    m_card.reset();
    m_daemon.reset();
    // An ignore file left behind would make the next test's Open refuse a reader. Removing a file
    // that is not there is no error.
    fs::remove(m_ignoreFile);
  }

  // With second set, m_secondPort must already hold a port, because its line is built here.
  std::vector<qem::testing::PcscReaderLine> Lines(bool second = false) const {
    std::vector lines{qem::testing::VpcdLine("QemSim", m_port)};
    if (second) lines.push_back(qem::testing::VpcdLine("QemLate", m_secondPort));
    return lines;
  }

  // QEM_STAGE_DIR must be set, as getenv's answer goes into a std::string unchecked. The ASSERTs
  // leave just this method, not the test that called it.
  void LoadModule() {
    const std::string path = std::string(std::getenv("QEM_STAGE_DIR")) + "/qem0pcsc.so";
    ASSERT_EQ(m_module.Load(path.c_str()), QEM_S_OK);
    EXPECT_EQ(m_module.m_info.dwOrder, 0xFFFAu);
    LONG result = 0;
    // The window is handed over on job 0, for the module as a whole, before a reader job exists.
    // The messages of the watch go to this window.
    ASSERT_EQ(m_module.SetData(0, Number(0x80001010), Number(static_cast<LONG>(
                                   reinterpret_cast<std::uintptr_t>(m_window))), 0, &result),
              QEM_S_OK);
  }

  // SetJob with the reader name: the result slot; the job goes to job.
  LONG Open(const std::string& reader, LONG& job, LONG number) {
    // The value -7 would show through if the module left the result slot alone. A refused reader
    // gives 0, which the tests tell apart from it.
    LONG result = -7;
    job = 0;
    // The result slot decides here, so the return value of SetJob is not used.
    m_module.SetJob(Text(reader), 0, &job, &result);
    if (result > 0) {
      LONG ignored = 0;
      // The number given here comes back in the message identifier, which is how CodesFor tells
      // the readers apart. It must be set before the watch starts reporting.
      EXPECT_EQ(m_module.SetData(job, Number(0x80001140), Number(number), 0, &ignored), QEM_S_OK);
    }
    return result;
  }

  // Runs a job type on the module: 0x4102 starts the watch and 0x4103 stops it. The return value
  // is passed on, the result slot is dropped.
  DWORD Do(DWORD job) {
    LONG result = 0;
    return m_module.DoJob(static_cast<LONG>(job), Number(0), 0x40000000, &result);
  }

  // The reader messages (number, code) that reached the window's queue so far.
  std::vector<std::pair<UINT, DWORD>> Drain() {
    MSG message;
    // Messages are taken out of the queue, so they are added to m_messages and not lost between
    // two calls. The reader number is the distance from 0x8000: message 0x8004 with lParam 0x8097
    // becomes (4, kAttached). Messages outside the range are discarded.
    while (PeekMessageA(&message, m_window, 0, 0, PM_REMOVE))
      if (message.message >= 0x8000 && message.message < 0x8100)
        m_messages.emplace_back(message.message - 0x8000, static_cast<DWORD>(message.lParam));
    return m_messages;
  }

  // The codes for one reader number, collected until they are count or the time is up.
  std::vector<DWORD> CodesFor(UINT number, std::size_t count,
                              std::chrono::milliseconds limit = 8000ms) {
    std::vector<DWORD> codes;
    // The queue is read at least once, even with a limit of 0ms. When the time is up the codes
    // found so far are returned, so a missing message fails the comparison instead of hanging the
    // test.
    for (auto end = std::chrono::steady_clock::now() + limit;;) {
      // Drain returns the whole history, so the list is built anew in each pass; adding to the old
      // one would count earlier codes twice.
      codes.clear();
      for (const auto& [n, code] : Drain())
        if (n == number) codes.push_back(code);
      // More codes than count can come back. A test that wants to prove silence asks for one more
      // than it expects and so waits out the full limit.
      if (codes.size() >= count || std::chrono::steady_clock::now() > end) return codes;
      std::this_thread::sleep_for(50ms);
    }
  }

  // Reader job 1 of the first reader, the watch running with its card reported, and the card
  // connected.
  void ConnectedJob(LONG& job) {
    // The ASSERTs end just this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    ASSERT_EQ(Open(m_readers[0], job, 1), static_cast<LONG>(QEM_S_OK));
    ASSERT_EQ(Do(0x4102), QEM_S_OK);
    // The card is connected after the messages have come, because the connect needs the context
    // that the watch thread makes.
    ASSERT_EQ(CodesFor(1, 2), (std::vector<DWORD>{kAttached, kInserted}));
    VARIANT out;
    VariantInit(&out);
    LONG result = 0;
    ASSERT_EQ(m_module.GetData(job, Number(0x4200), 0, &out, &result), QEM_S_OK);
    VariantClear(&out);
  }

  int m_port = 0, m_secondPort = 0;
  fs::path m_ignoreFile;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  // Declared before m_card, which works on it, so it is destroyed after the card. Its command log
  // and hook stay the same when a test replaces card or daemon.
  qem::cardsim::CardEngine m_engine{qem::cardsim::BaseProfile(qem::testing::PkiDir())};
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_readers[2];
  HWND m_window = nullptr;
  CqemModule m_module;
  // The history of all reader numbers since the test began or last cleared it.
  std::vector<std::pair<UINT, DWORD>> m_messages;
};

TEST_F(PcscModule, OpensReaderJobsOnlyForListedReadersNotIgnored) {
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // module is loaded.
  std::ofstream(m_ignoreFile) << "[qem0pcsc.dll]\n" << m_readers[1] << "=Ignore\nOther=x\n";
  LoadModule();
  LONG job = 0, result = 0;

  VARIANT kind = Number(0x4101);
  // Two odd values stand in the slots, so that the checks below can tell "not written" from "set
  // to 0".
  job = 55;
  result = 66;
  EXPECT_EQ(m_module.SetJob(kind, 0, &job, &result), 0u);
  EXPECT_EQ(job, 55) << "a job type that is not a name stores nothing";
  EXPECT_EQ(result, 66);

  EXPECT_EQ(Open(m_readers[0], job, 1), static_cast<LONG>(QEM_S_OK));
  EXPECT_NE(job, 0);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(m_module.GetData(job, Number(0x80001110), 0, &out, &result), QEM_S_OK);
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string_view(
                reinterpret_cast<const char16_t*>(out.bstrVal), SysStringLen(out.bstrVal))),
            m_readers[0]);
  // Cleared before the variable is used for the next answer, since it holds a string. The VT_I4
  // answer further down owns nothing and needs no clearing.
  VariantClear(&out);
  EXPECT_EQ(m_module.GetData(job, Number(0x80001160), 0, &out, &result), QEM_S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 1) << "the module carries card access";
  // Job 0 addresses the module itself. The call returns 0 and yet fills the value, so the text is
  // checked and not just the return code.
  EXPECT_EQ(m_module.GetData(0, Number(0xC0000003), 0, &out, &result), 0u);
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(out.bstrVal), 7u);
  VariantClear(&out);

  LONG second = 0;
  EXPECT_EQ(Open(m_readers[1], second, 2), static_cast<LONG>(QEM_S_OK)) << "\"Ignore\" is not ignore";
  // Rewritten while the module stays loaded: the next Open already follows the new text, so the
  // file's content counts at the time of opening.
  std::ofstream(m_ignoreFile) << "[qem0pcsc.dll]\n" << m_readers[1] << "=ignore\n";
  EXPECT_EQ(Open(m_readers[1], second, 2), 0) << "\"ignore\" is";

  // A reader plugged in after initialize is not listed: a new daemon with a second line.
  m_card.reset();
  m_daemon.reset();
  m_secondPort = qem::testing::FreePortPair();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(Lines(true));
  const std::string late = qem::testing::VpcdReaderName("QemLate", 0);
  // Waiting for the reader makes sure that the refusal below comes from the module's list and not
  // from a daemon that is still starting.
  ASSERT_TRUE(qem::testing::WaitForCard(late, false)) << "the reader exists now";
  EXPECT_EQ(Open(late, second, 3), 0);

  EXPECT_EQ(m_module.CloseJob(job, 0, &result), QEM_S_OK);
  // A closed job's handle is dead for closing again as well as for reading.
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), QEM_E_BAD_HANDLE);
  EXPECT_EQ(m_module.GetData(job, Number(0x80001110), 0, &out, &result), QEM_E_BAD_HANDLE);
}

TEST_F(PcscModule, WatchPostsReaderAndCardChanges) {
  LoadModule();
  EXPECT_EQ(Do(0x4102), QEM_S_OK) << "no reader job yet: nothing starts";
  LONG first = 0, second = 0;
  ASSERT_EQ(Open(m_readers[0], first, 4), static_cast<LONG>(QEM_S_OK));
  // Different numbers, 4 and 5, keep the messages of the two readers apart in the one queue.
  ASSERT_EQ(Open(m_readers[1], second, 5), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(Do(0x4102), QEM_S_OK);
  EXPECT_EQ(CodesFor(4, 2), (std::vector<DWORD>{kAttached, kInserted}));
  EXPECT_EQ(CodesFor(5, 1), (std::vector<DWORD>{kAttached}));

  m_card->Remove();
  EXPECT_EQ(CodesFor(4, 3), (std::vector<DWORD>{kAttached, kInserted, kRemoved}));
  // Time for the watch to look again. A removal reported in each pass would now stand in the queue
  // more than once.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(CodesFor(4, 4, 0ms).size(), 3u) << "one removal message";

  m_card->Insert();
  EXPECT_EQ(CodesFor(4, 4), (std::vector<DWORD>{kAttached, kInserted, kRemoved, kInserted}));

  // From here on the list holds just what stopping the watch posts.
  m_messages.clear();
  EXPECT_EQ(Do(0x4103), QEM_S_OK);
  EXPECT_EQ(CodesFor(4, 1, 500ms), (std::vector<DWORD>{kRemoved})) << "stopping with a card in";
  // The second reader had no card in it, so stopping has no removal to report for it.
  EXPECT_TRUE(CodesFor(5, 1, 0ms).empty());
}

TEST_F(PcscModule, CarriesApdusToTheCard) {
  LoadModule();
  LONG job = 0, result = 0;
  ASSERT_EQ(Open(m_readers[0], job, 1), static_cast<LONG>(QEM_S_OK));
  VARIANT out;
  VariantInit(&out);
  // ConnectedJob is not used in this test because it would start the watch first, and the answer
  // without a context is wanted here.
  EXPECT_EQ(m_module.GetData(job, Number(0x4200), 0, &out, &result), 0xE100FFF3u)
      << "no context before the watch thread started";
  ASSERT_EQ(Do(0x4102), QEM_S_OK);
  ASSERT_EQ(CodesFor(1, 2), (std::vector<DWORD>{kAttached, kInserted})) << "the watch runs";
  ASSERT_EQ(m_module.GetData(job, Number(0x4200), 0, &out, &result), QEM_S_OK);
  EXPECT_EQ(BytesOf(out), m_engine.Atr());
  VariantClear(&out);
  EXPECT_EQ(m_module.GetData(job, Number(0x4200), 0, &out, &result), QEM_S_OK) << "already connected";
  EXPECT_EQ(BytesOf(out), m_engine.Atr());
  VariantClear(&out);

  m_engine.ClearLog();
  // The hex of a command as given to the module and as the simulator logged it.
  struct Case {
    const char* sent;
    const char* arrives;
  };
  // The third command has an extended length: header 00A4000C, length 000002, data 3F00, expected
  // length 0000. That last field arrives as 0100, which is 256. The first two arrive unchanged.
  for (const Case& c : {Case{"00A4000C023F00", "00A4000C023F00"},
                        Case{"00B0000000000000", "00B0000000000000"},  // no case-4 shape
                        Case{"00A4000C0000023F000000", "00A4000C0000023F000100"}}) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(m_module.SetData(job, Number(0x4201), Bytes(FromHex(c.sent)), 0, &result), QEM_S_OK);
    ASSERT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), QEM_S_OK);
    // An answer holds at least the two status bytes, even when it carries no data.
    EXPECT_GE(BytesOf(out).size(), 2u);
    VariantClear(&out);
    EXPECT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), QEM_E_EXCEPTION)
        << "the response is read once";
    const auto log = m_engine.Log();
    ASSERT_FALSE(log.empty());
    // The last log entry is the command just sent, since the log keeps growing over the cases.
    EXPECT_EQ(log.back().apdu, FromHex(c.arrives));
  }

  // The first call ends the connection. The second finds none and gets the bad handle code,
  // although the job itself is still open.
  EXPECT_EQ(m_module.SetData(job, Number(0x4202), Number(0), 0, &result), QEM_S_OK);
  EXPECT_EQ(m_module.SetData(job, Number(0x4202), Number(0), 0, &result), QEM_E_BAD_HANDLE);
  EXPECT_EQ(m_module.SetData(0, Number(0x4201), Number(0), 0, &result), QEM_E_NOT_SUPPORTED);
}

}  // namespace

namespace {

TEST_F(PcscModule, UnloadsWhileTheWatchRuns) {
  LoadModule();
  LONG job = 0;
  ASSERT_EQ(Open(m_readers[0], job, 1), static_cast<LONG>(QEM_S_OK));
  ASSERT_EQ(Do(0x4102), QEM_S_OK);
  ASSERT_EQ(CodesFor(1, 2), (std::vector<DWORD>{kAttached, kInserted}));
  // No stop job was sent before. The removal message is then looked for with a limit of 0ms, so
  // Unload has to have finished the watch before it returns.
  EXPECT_EQ(m_module.Unload(), QEM_S_OK);
  EXPECT_EQ(CodesFor(1, 3, 0ms), (std::vector<DWORD>{kAttached, kInserted, kRemoved}))
      << "the watch ends as when stopped";
  m_messages.clear();
  m_card->Remove();
  EXPECT_TRUE(CodesFor(1, 1, 1500ms).empty()) << "the watch ended with the unload";

  // Loaded again, the module starts afresh: one job, one watch.
  m_card->Insert();
  LoadModule();
  // The old job handle went with the unload, so the reader is opened again and job gets a new
  // value.
  ASSERT_EQ(Open(m_readers[0], job, 1), static_cast<LONG>(QEM_S_OK));
  ASSERT_EQ(Do(0x4102), QEM_S_OK);
  // Asks for three codes while two are expected, so the full 1500ms pass and a second watch would
  // show itself by doubled messages.
  EXPECT_EQ(CodesFor(1, 3, 1500ms), (std::vector<DWORD>{kAttached, kInserted}));
}

}  // namespace

namespace {

// A reader whose driver reports it gone (testing/ifd_pinpad) and which comes back with its card.
TEST_F(PcscModule, ReaderLeavesAndReturns) {
  // The daemon of SetUp knows no pinpad reader, so it is replaced by one with both lines. The
  // first line keeps its port but has no card now.
  m_card.reset();
  m_daemon.reset();
  qem::testing::PinpadScript script(qem::testing::TempPath("pad.script"));
  const int padPort = qem::testing::FreePortPair();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(std::vector{
      qem::testing::VpcdLine("QemSim", m_port), qem::testing::PinpadLine("QemPad", padPort, script)});
  // A local card on the pinpad's port. It leaves scope at the end of the test, while the daemon
  // still runs, as in TearDown's order.
  qem::cardsim::VpcdCard card(m_engine, padPort);
  card.Insert();
  const std::string reader = qem::testing::PinpadReaderName("QemPad");
  ASSERT_TRUE(qem::testing::WaitForCard(reader, true)) << m_daemon->Output();

  LoadModule();
  LONG job = 0;
  ASSERT_EQ(Open(reader, job, 6), static_cast<LONG>(QEM_S_OK));
  ASSERT_EQ(Do(0x4102), QEM_S_OK);
  ASSERT_EQ(CodesFor(6, 2), (std::vector<DWORD>{kAttached, kInserted}));

  m_messages.clear();
  script.Set("reader", "gone");
  EXPECT_EQ(CodesFor(6, 2), (std::vector<DWORD>{kRemoved, kReaderRemoved}));
  // Several further looks at the missing reader must not repeat the two messages.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(CodesFor(6, 3, 0ms).size(), 2u) << "reported once";

  m_messages.clear();
  script.Set("reader", "present");
  // The first pass that sees it again only marks it; the next reports it with its card.
  EXPECT_EQ(CodesFor(6, 2), (std::vector<DWORD>{kAttached, kInserted}));
}

}  // namespace

namespace {

// A card that stalls on one command (GET DATA 80 CA): its late answer arrives, since the module
// and pcsc-lite put no time limit on a transmit; pulled while the command is in flight, the call
// fails with PC/SC's code and leaves no answer, and the card put back is reached again.
TEST_F(PcscModule, ATransmitInFlightGetsTheLateAnswerOrFailsWhenTheCardIsPulled) {
  // Both are shared between the test and the simulator's side, where the hook runs during a
  // transmit, hence atomics.
  std::atomic<int> stallMs{0};
  std::atomic<bool> inFlight{false};
  m_engine.SetCommandHook([&](qem::cardsim::CardEngine&, const std::string& apdu, std::string& answer) {
    // The bytes are compared as BYTE because a signed char 0x80 would be negative and not match.
    // Returning false leaves other commands, such as SELECT, to the engine.
    if (apdu.size() < 2 || static_cast<BYTE>(apdu[0]) != 0x80 || static_cast<BYTE>(apdu[1]) != 0xCA) return false;
    // Set before the sleep, so that the test learns of the command while it is still stalled.
    inFlight = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stallMs.load()));
    answer = FromHex("9F7F9000");
    return true;
  });
  LoadModule();
  LONG job = 0, result = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectedJob(job));
  VARIANT out;
  VariantInit(&out);
  const std::string stalling = FromHex("80CA9F7F00");

  {
    SCOPED_TRACE("a late answer");
    stallMs = 2500;
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(m_module.SetData(job, Number(0x4201), Bytes(stalling), 0, &result), QEM_S_OK);
    // SetData itself waits for the card: the answer is held back for 2500ms and the call must take
    // at least 2400ms. GetData afterwards just fetches what was stored.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2400));
    ASSERT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), QEM_S_OK);
    EXPECT_EQ(BytesOf(out), FromHex("9F7F9000"));
    VariantClear(&out);
  }
  {
    SCOPED_TRACE("the card pulled in flight");
    stallMs = 3000;
    inFlight = false;
    DWORD sent = 0;
    // SetData blocks until the transmit ends, so it runs on its own thread while this one pulls
    // the card. The variable sent is read after the join.
    std::thread transmit([&] {
      LONG r = 0;
      sent = m_module.SetData(job, Number(0x4201), Bytes(stalling), 0, &r);
    });
    // Waits up to 200 times 10ms, about two seconds, for the hook to report the command.
    for (int i = 0; i < 200 && !inFlight; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(inFlight.load()) << "the command never reached the card";
    const auto pulled = std::chrono::steady_clock::now();
    // On a thread of its own, so that the time measured is that of the transmit, however long
    // Remove takes.
    std::thread remove([&] { m_card->Remove(); });
    transmit.join();
    // The stalled answer would come about 3000ms after the command arrived, so an end within
    // 2500ms of the pull cannot be due to it.
    EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::milliseconds(2500))
        << "the call ended with the card, not with its late answer";
    remove.join();
    EXPECT_FALSE(CqemSucceeded(sent)) << std::hex << sent;
    EXPECT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), QEM_E_EXCEPTION) << "no answer kept";
  }
  {
    SCOPED_TRACE("the card put back");
    // The same command is sent again below and should now be answered at once.
    stallMs = 0;
    // As the kernel does on the removal: the old connection is ended, a new one made.
    static_cast<void>(m_module.SetData(job, Number(0x4202), Number(0), 0, &result));
    m_card->Insert();
    ASSERT_TRUE(qem::testing::WaitForCard(m_readers[0], true));
    // A new connect on the same job: the reader job outlives the lost connection.
    EXPECT_EQ(m_module.GetData(job, Number(0x4200), 0, &out, &result), QEM_S_OK);
    VariantClear(&out);
    EXPECT_EQ(m_module.SetData(job, Number(0x4201), Bytes(stalling), 0, &result), QEM_S_OK);
    ASSERT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), QEM_S_OK);
    EXPECT_EQ(BytesOf(out), FromHex("9F7F9000"));
    VariantClear(&out);
  }
}

}  // namespace

namespace {

// pcscd restarted under the module (an upgrade, a crash): the client library keeps the old
// context in its own table, so only the calls' answers tell that it died. The connection of the
// old service fails; the watch reports the reader gone and back; the next connect works on a
// new context, without loading the module again.
TEST_F(PcscModule, ARestartedCardServiceIsTakenUpAgain) {
  LoadModule();
  LONG job = 0, result = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectedJob(job));
  VARIANT out;
  VariantInit(&out);
  const std::string select = FromHex("00A4000C023F00");

  // The codes from connecting are dropped, so the list below begins with the restart.
  m_messages.clear();
  m_card.reset();
  m_daemon.reset();
  // The same lines and port give the reader its old name, which the open job still refers to.
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(Lines());
  m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_readers[0], true)) << m_daemon->Output();

  EXPECT_FALSE(CqemSucceeded(m_module.SetData(job, Number(0x4201), Bytes(select), 0, &result)))
      << "the connection went with the old service";
  // Four codes from the watch that was already running; no new start job is sent after the
  // restart.
  EXPECT_EQ(CodesFor(1, 4),
            (std::vector<DWORD>{kRemoved, kReaderRemoved, kAttached, kInserted}));
  // As the kernel does after a failed command: the session ended, a new connect.
  static_cast<void>(m_module.SetData(job, Number(0x4202), Number(0), 0, &result));
  ASSERT_EQ(m_module.GetData(job, Number(0x4200), 0, &out, &result), QEM_S_OK);
  EXPECT_EQ(BytesOf(out), m_engine.Atr());
  VariantClear(&out);
  EXPECT_EQ(m_module.SetData(job, Number(0x4201), Bytes(select), 0, &result), QEM_S_OK);
  ASSERT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), QEM_S_OK);
  // Just the last two bytes are compared, the status word, since a SELECT may answer with data
  // before it.
  EXPECT_EQ(BytesOf(out).substr(BytesOf(out).size() - 2), FromHex("9000"));
  VariantClear(&out);

  // A presence check on the new service answers too.
  m_messages.clear();
  // The message of this check carries the number 9, so it cannot be mistaken for one of the watch,
  // which uses 1 for the same reader.
  EXPECT_EQ(m_module.SetData(job, Number(0x4104), Number(9), 0, &result), QEM_S_OK);
  EXPECT_EQ(CodesFor(9, 1), (std::vector<DWORD>{kAttached}));
}

}  // namespace
