// The kernel in a private installation beside fixture modules: the fixed modules' host data,
// the document module's job, extension modules, module events from four threads, and the card
// assistant started with a reader's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "core/config/module.h"
#include "core/config/module_token.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

// Loads copies of the kernel library from folders under the test's temporary directory and drives
// them through their exports. What happened is read from outside the kernel: the tray log, the
// items a fixture module was given, the messages reaching the kernel's window, and files or
// folders left on disk. KernelModules shares one installation among its tests and starts a kernel
// in each SetUp, while KernelStartFailures builds a folder per start. In both, COM, the card
// service's socket and the recording tray are ready before the library is loaded, and Uninitialize
// runs before it is unloaded.
constexpr DWORD kIdentifyResult = 0x21000077u;

// Tests that need a folder of their own take a sibling through parent_path(), so they leave these
// shared copies alone.
fs::path Installation() { return qem::testing::TestTempDir() / "installation"; }

class KernelModules : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share these copies. The kernel is loaded from here, and
  // the modules have to lie beside it.
  static void SetUpTestSuite() {
    fs::create_directories(Installation());
    qem::testing::ReplaceWithCopy(QEM_KERNEL_PATH, Installation() / "qemSEMk.so");
    for (const char* module : {"qemDMi.so", "qem4CER0.so", "qem99a0f.so"})
      qem::testing::ReplaceWithCopy(fs::path(QEM_KERNEL_FIXTURES) / module,
                                    Installation() / module);
    qem::testing::ReplaceWithCopy(fs::path(QEM_KERNEL_PATH).parent_path() / "deuSEMk.so",
                                  Installation() / "deuSEMk.so");
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // kernel starts.
    std::ofstream(Installation() / "qemSCC") << "card client";  // qemSOL stays missing
  }
  // Also called a second time from within a test that unloads the kernel itself, so each step has
  // to work again on an installation already used.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    AnswerPcscSocket();
    // The log has the same path in each test. Removing it first makes its first line come from
    // this start-up.
    fs::remove(Installation() / "tray.log");
    UseRecordingTray((Installation() / "tray.log").string());
    m_kernel = std::make_unique<KernelLibrary>((Installation() / "qemSEMk.so").string());
    ASSERT_TRUE(m_kernel->IsBound());
    LONG result = 0;
    (*m_kernel)->Initialize(0, &result);
    ASSERT_EQ(result, kOk);
  }
  // Uninitialize needs the library still loaded, and COM stays up until the library is gone.
  void TearDown() override {
    (*m_kernel)->Uninitialize(0, 0);
    m_kernel.reset();
    CoUninitialize();
    // A test that calls SetUp again has made two CoInitialize calls, and each successful one needs
    // its own CoUninitialize.
    if (m_bSecondStart) CoUninitialize();
  }
  bool m_bSecondStart = false;
  // The reference comes from the loaded library and must not be kept past m_kernel.reset().
  const KernelExports& K() const { return *m_kernel->operator->(); }

  // What the kernel handed the fixture module as its job 0 item, read as a module would keep it.
  static DWORD ModuleItem(const char* module, DWORD id) {
    // Looks up a module already in the process and does not load it. The full path picks the copy
    // in this installation, so a module the kernel has not bound yields 0.
    const HMODULE library = GetModuleHandleA((Installation() / module).c_str());
    if (!library) return 0;
    const auto getData =
        reinterpret_cast<CqemModule::GetDataProc>(GetProcAddress(library, "GetData"));
    VARIANT value = Empty();
    LONG result = 0;
    getData(0, I4(static_cast<LONG>(id)), 0, &value, &result);
    // Only a VT_I4 answer with kOk counts. Callers therefore read 0 as "no item", whether the
    // module is absent, refuses or holds another type.
    return result == kOk && value.vt == VT_I4 ? static_cast<DWORD>(value.lVal) : 0;
  }
  // The item is a 32-bit token, not an address, so it goes through CqemFindModule to become a
  // pointer.
  static CqemModule* HostJobInterface() {
    return CqemFindModule(ModuleItem("qem4CER0.so", 0xF0010001u));
  }

  // Held by pointer so that a test can unload the kernel midway and SetUp can load another.
  std::unique_ptr<KernelLibrary> m_kernel;
};

TEST_F(KernelModules, TheStartUpShowsItselfInTheTray) {
  std::vector<std::string> calls;
  std::ifstream in(Installation() / "tray.log");
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  ASSERT_FALSE(calls.empty());
  // rfind with position 0 is a prefix test. The argument after the blank is left out of the
  // comparison.
  EXPECT_EQ(calls[0].rfind("qemSetSEMWindow ", 0), 0u) << calls[0];
  const std::vector<std::string> rest(calls.begin() + 1, calls.end());
  // Whole vectors are compared, so an extra, missing or reordered call fails as well.
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "qemStartTrayApplication 0", "qemSetDsgnColors 4763457|0",
                      "qemAddSEMMenuItem 4790|5120", "qemShowInfoDialog 5422",
                      "qemStartSEMRotation", "qemStopSEMRotation", "qemShowInfoDialog 5423",
                      "qemHideInfoDialog"}))
      << "the card client exists, the loader does not";
}

TEST_F(KernelModules, FixedModulesReceiveTheHostJobInterface) {
  CqemModule* host = HostJobInterface();
  ASSERT_TRUE(host) << "the number handed to qem4CER0 maps back to the host job interface";
  EXPECT_EQ(host->m_bLoaded, 1);
  // The host interface passes jobs and data on, but the life-cycle calls are refused: a module
  // cannot initialize or finalize the kernel through it.
  EXPECT_EQ(host->initialize(nullptr), static_cast<DWORD>(kNotSupported));
  EXPECT_EQ(ModuleItem("qemDMi.so", 0xF0010001u), 0u) << "the document module gets no host data";
  EXPECT_EQ(ModuleItem("qem4CER0.so", 0xF0010006u), 0u)
      << "the certificate module is not its own client";

  VARIANT value = Empty();
  LONG result = 0;
  EXPECT_EQ(host->GetData(static_cast<LONG>(0xF0010004u), I4(0), kHostCall, &value, &result), 0u);
  EXPECT_EQ(result, kOk);
  // Checked before the union is read. This token arrives as VT_UI4, unlike the VT_I4 that
  // ModuleItem accepts.
  ASSERT_EQ(value.vt, VT_UI4);
  CqemModule* card = CqemFindModule(value.ulVal);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->finalize(), static_cast<DWORD>(kNotSupported));
}

// Asks job 0x1200 by two routes, the host interface with an empty variant and the kernel's export
// with a job object, and expects the same answer from both.
TEST_F(KernelModules, TheDocumentModuleAnswersTheDirectIdentifyJob) {
  CqemModule* host = HostJobInterface();
  ASSERT_TRUE(host);
  LONG result = 0;
  EXPECT_EQ(host->DoJob(0x1200, Empty(), kHostCall, &result), 0u);
  EXPECT_EQ(static_cast<DWORD>(result), kIdentifyResult);
  auto job = NewJob1(0x2000);
  // Cleared so that the first route's answer cannot satisfy the second check.
  result = 0;
  EXPECT_EQ(K().DoJob(0x1200, AsJobVariant(job.Get()), kHostCall, &result), 0u);
  EXPECT_EQ(static_cast<DWORD>(result), kIdentifyResult);
}

// Job 0x9A0F is served by qem99a0f.so, which SetUpTestSuite copied. For 0x9A0E there is no such
// file, so that job is not supported.
TEST_F(KernelModules, ExtensionJobsBindTheirModuleFromTheKernelsFolder) {
  LONG handle = 0;
  LONG result = 0;
  EXPECT_EQ(K().SetJob(I4(0x9A0F), 0, &handle, &result), 0u);
  EXPECT_EQ(result, kOk) << "qem99a0f beside the kernel";
  EXPECT_NE(handle, 0);
  // A second variable, so the refused call cannot disturb the handle that is closed below.
  LONG other = 0;
  EXPECT_EQ(K().SetJob(I4(0x9A0E), 0, &other, &result), 0u);
  EXPECT_EQ(result, kNotSupported);
  EXPECT_EQ(K().CloseJob(handle, 0, &result), 0u);
  EXPECT_EQ(result, 1);
}

// The procedure the window had before the test replaced it. RecordingProc has no parameter for it,
// hence a global.
WNDPROC g_kernelProc = nullptr;
// Filled by RecordingProc while a message is handled, and read by the test between ticks.
std::vector<MSG> g_events;

LRESULT RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The range takes in the readers' messages 0x8001 to 0x8004 and the surplus 0x8010, so a surplus
  // event that did arrive would be noticed.
  if (message >= 0x8000 && message <= 0x8020)
    g_events.push_back(MSG{hWnd, message, wParam, lParam, 0, {}});
  // Everything is passed on, WM_TIMER included. Without that the kernel would never see a tick and
  // no event would be popped.
  return CallWindowProcA(g_kernelProc, hWnd, message, wParam, lParam);
}

TEST_F(KernelModules, EventsFromFourThreadsPopOnePerTickInOrder) {
  CqemModule* host = HostJobInterface();
  ASSERT_TRUE(host);
  const HWND window = FindWindowA("qemSEMk_wclassVarentek Quillbox 2.8", nullptr);
  ASSERT_TRUE(window);
  g_kernelProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc)));
  // The tick loop compares the size of this list with the tick number, so it has to start empty.
  g_events.clear();

  constexpr int kThreads = 4;
  constexpr LONG kEach = 25;  // 100 events: the ring's capacity
  {
    // The jthreads join when this block ends, so all 100 pushes are done before the surplus one is
    // made.
    std::vector<std::jthread> readers;
    for (int t = 0; t < kThreads; ++t) {
      readers.emplace_back([host, t] {
        for (LONG i = 0; i < kEach; ++i) {
          LONG result = 0;
          // Each event names its origin and place: the fourth push of thread 2 is message 0x8003
          // with wParam 3 and lParam 2.
          host->SetData(0x8001 + t, I4(i), I4(t), kHostCall, &result);
          EXPECT_EQ(result, kOk);
        }
      });
    }
  }
  LONG result = 0;
  host->SetData(0x8010, I4(0), I4(0), kHostCall, &result);
  EXPECT_EQ(result, kOk) << "a push into a full ring is answered, and the newest event dropped";

  LONG next[kThreads] = {};
  // Runs to 101. Ticks 1 to 100 each add one event, and tick 101 must add none because the ring is
  // empty by then.
  for (std::size_t tick = 1; tick <= kThreads * kEach + 1; ++tick) {
    // SendMessage returns after the window procedure has run, so the popped event is already in
    // the list at the next line.
    SendMessageA(window, WM_TIMER, 0x8000, 0);
    ASSERT_EQ(g_events.size(), std::min<std::size_t>(tick, kThreads * kEach))
        << "one event per tick";
    // On the last tick back() would still be event 100, which would then be counted twice.
    if (tick > kThreads * kEach) break;
    const MSG& event = g_events.back();
    // Message 0x8003 gives thread 2. The surplus 0x8010 would give 15 and stop at the bounds
    // below, which also guard the index into next.
    const int thread = static_cast<int>(event.message) - 0x8001;
    ASSERT_GE(thread, 0);
    ASSERT_LT(thread, kThreads) << "the dropped event never arrives";
    // Order is required within a thread only; how the four threads interleave is left open.
    EXPECT_EQ(static_cast<LONG>(event.wParam), next[thread]++)
        << "each reader's events in its order";
    EXPECT_EQ(event.lParam, thread);
  }
  for (LONG count : next) EXPECT_EQ(count, kEach);
}

TEST_F(KernelModules, HostInterfacesLiveAsLongAsTheKernelLibrary) {
  const DWORD token = ModuleItem("qem4CER0.so", 0xF0010001u);
  ASSERT_TRUE(CqemFindModule(token));
  (*m_kernel)->Uninitialize(0, 0);
  EXPECT_TRUE(CqemFindModule(token)) << "shutdown keeps the host interfaces";
  // The module no longer answers with the item, although the token kept from before still
  // resolves.
  EXPECT_EQ(ModuleItem("qem4CER0.so", 0xF0010001u), 0u) << "shutdown finalises the fixed modules";
  m_kernel.reset();
  EXPECT_FALSE(CqemFindModule(token)) << "unloading the kernel retires its tokens";
  // Set before SetUp, whose CoInitialize is the second one for this test.
  m_bSecondStart = true;
  SetUp();  // a started kernel again, for TearDown
}


// Start-ups in installations of their own, each on a kernel library loaded for it.
class KernelStartFailures : public ::testing::Test {
 protected:
  // No kernel is started here; each call of Start loads and unloads its own.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    AnswerPcscSocket();
  }
  void TearDown() override { CoUninitialize(); }
  // A copy of the kernel (and the language module when asked) in folder; the start's result.
  static LONG Start(const fs::path& folder, LONG argument, bool language, LONG* jobResult) {
    fs::create_directories(folder);
    qem::testing::ReplaceWithCopy(QEM_KERNEL_PATH, folder / "qemSEMk.so");
    if (language)
      qem::testing::ReplaceWithCopy(fs::path(QEM_KERNEL_PATH).parent_path() / "deuSEMk.so",
                                    folder / "deuSEMk.so");
    fs::remove(folder / "tray.log");
    UseRecordingTray((folder / "tray.log").string());
    KernelLibrary kernel((folder / "qemSEMk.so").string());
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(kernel.IsBound());
    LONG result = 0;
    kernel->Initialize(argument, &result);
    LONG handle = 0;
    *jobResult = 0;
    // Tried whatever Initialize answered, so the caller learns from jobResult whether the kernel
    // still takes jobs after a failed start.
    kernel->SetJob(I4(0x2000), 0, &handle, jobResult);
    kernel->Uninitialize(0, 0);
    return result;
  }
};

TEST_F(KernelStartFailures, NoTrayOrNoLanguageModuleEndsTheStartUp) {
  LONG job = 0;
  // Bit 31: the tray library beside the kernel, which this installation lacks.
  EXPECT_EQ(Start(Installation().parent_path() / "no-tray", static_cast<LONG>(0x80000000u), true,
                  &job),
            static_cast<LONG>(0xE100FFF2u));
  EXPECT_EQ(job, kFailure) << "the kernel is stopping";

  const fs::path bare = Installation().parent_path() / "no-language";
  EXPECT_EQ(Start(bare, 0, false, &job), kException);
  EXPECT_EQ(job, kOk) << "not stopping";
  std::vector<std::string> calls;
  std::ifstream in(bare / "tray.log");
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  // Keeps end() - 2 below within the list.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"qemHideInfoDialog", "qemStopSEMRotation"}))
      << "a failed start-up hides the information, and the shutdown finds no tray";
}


TEST_F(KernelStartFailures, TheInProcessTrayIsTheLibraryBesideTheKernel) {
  const fs::path folder = Installation().parent_path() / "in-process";
  fs::create_directories(folder);
  // Placed before Start, which creates the folder only if needed and leaves other files in it.
  qem::testing::ReplaceWithCopy(fs::path(QEM_TEST_TRAY) / "complete" / "qemTrayLib.so",
                                folder / "qemTrayLib.so");
  LONG job = 0;
  EXPECT_EQ(Start(folder, static_cast<LONG>(0x80000000u), true, &job), kOk);
  EXPECT_EQ(job, kOk);
  std::vector<std::string> calls;
  std::ifstream in(folder / "tray.log");
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "qemTrayLib loaded");
  EXPECT_EQ(calls[1].rfind("qemStartTray ", 0), 0u) << calls[1];
  EXPECT_EQ(calls[1].substr(calls[1].size() - 2), "|1") << "the library mode byte";
}

TEST_F(KernelStartFailures, TheCardAssistantGetsTheReadersNameAsOneArgument) {
  // A private installation with both card families and the token module whose own reader's
  // name holds a blank; a recorder stands in for qemSCA and writes its arguments, one a line.
  const fs::path folder = Installation().parent_path() / "card-assistant";
  fs::create_directories(folder);
  qem::testing::ReplaceWithCopy(QEM_KERNEL_PATH, folder / "qemSEMk.so");
  qem::testing::ReplaceWithCopy(fs::path(QEM_KERNEL_PATH).parent_path() / "deuSEMk.so",
                                folder / "deuSEMk.so");
  qem::testing::ReplaceWithCopy(fs::path(QEM_KERNEL_FIXTURES) / "qem0test.so",
                                folder / "qem0test.so");
  for (const char* module : {"qem1sim.so", "qem2sim.so"})
    qem::testing::ReplaceWithCopy(fs::path(QEM_CARD_MODULES) / module, folder / module);
  const fs::path arguments = folder / "qemSCA.argv";
  // The wait below ends as soon as this file exists, so one from an earlier run has to go.
  fs::remove(arguments);
  // The script writes to a .part file and renames it, so the awaited name appears only with
  // complete contents. The quoted "$@" keeps an argument with a blank on one line.
  std::ofstream(folder / "qemSCA") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                   << arguments.string() << ".part'\nmv '" << arguments.string()
                                   << ".part' '" << arguments.string() << "'\n";
  // A newly written file is not executable, and the kernel has to be able to start this one.
  fs::permissions(folder / "qemSCA", fs::perms::owner_all);
  UseRecordingTray((folder / "tray.log").string());
  {
    KernelLibrary kernel((folder / "qemSEMk.so").string());
    ASSERT_TRUE(kernel.IsBound());
    LONG result = 0;
    kernel->Initialize(0, &result);
    ASSERT_EQ(result, kOk);
    const HWND window = FindWindowA("qemSEMk_wclassVarentek Quillbox 2.8", nullptr);
    ASSERT_TRUE(window);
    SendMessageA(window, WM_COMMAND, 0x2201, 0);  // the card assistant for reader 1
    // Polls for at most 100 times 50 ms, five seconds. If nothing arrives, the comparison below
    // fails on an empty list.
    for (int i = 0; i < 100 && !fs::exists(arguments); ++i) Sleep(50);
    kernel->Uninitialize(0, 0);
  }
  std::vector<std::string> lines;
  std::ifstream in(arguments);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line means one argument; a name split at its blank would give "QemSim" and "Found".
  EXPECT_EQ(lines, std::vector<std::string>{"QemSim Found"});
}

// The options script lies in the installation folder, the one the platform library is loaded
// from; a child run of this test loads a copy beside the kernel's (LD_LIBRARY_PATH comes before
// the programs' own search path) and starts the kernel there.
TEST_F(KernelStartFailures, Option62NamesTheFolderOfTheRevocationListRequests) {
  // The test runs itself again as a child process, and this variable tells the two roles apart.
  // Unset or empty means the parent.
  if (const char* child = std::getenv("QEM_OPTION62_CHILD"); child && *child) {
    // The parent's installation (the child has a temporary folder of its own). File mode (a
    // negative start argument) reads the script; bit 31 also takes the in-process tray beside
    // the kernel.
    LONG job = 0;
    EXPECT_EQ(Start(child, static_cast<LONG>(0x80000000u), true, &job), kOk);
    return;
  }
  const fs::path folder = Installation().parent_path() / "option-62";
  const fs::path requests = folder / "requests";
  fs::create_directories(requests);  // the option names a folder that exists
  qem::testing::ReplaceWithCopy(fs::path(QEM_KERNEL_PATH).parent_path() / "qem_platform_os.so",
                                folder / "qem_platform_os.so");
  qem::testing::ReplaceWithCopy(fs::path(QEM_TEST_TRAY) / "complete" / "qemTrayLib.so",
                                folder / "qemTrayLib.so");
  // Option 62 is written in hexadecimal in the key: 0x3E is 3 * 16 + 14.
  std::ofstream(folder / "qemOptions.reg")
      << "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x0000003E]\n"
         "\"Type\"=dword:00000008\n\"Value\"=\""
      << requests.string() << "\"\n\n";
  setenv("QEM_OPTION62_CHILD", folder.c_str(), 1);
  // The dynamic loader reads this when a process starts, so it takes effect in the child and not
  // here.
  setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
  // The link is resolved in this process because it stands for whichever process opens it. The
  // filter limits the child to this one test.
  const auto run = qem::testing::RunCommand(
      {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=KernelStartFailures.Option62*"});
  // Removed before the checks, so that later commands and tests in this process do not inherit the
  // child's settings.
  unsetenv("LD_LIBRARY_PATH");
  unsetenv("QEM_OPTION62_CHILD");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The parent created only the requests folder, so the subfolders show that the child's kernel
  // read the option.
  EXPECT_TRUE(fs::is_directory(requests / "qemCRLRequest")) << run.output;
  EXPECT_TRUE(fs::is_directory(requests / "qemCRLRequest" / "PKDs"));
}

}  // namespace
