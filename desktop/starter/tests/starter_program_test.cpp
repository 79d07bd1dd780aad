// The staged qemSEMr started as installed: a private installation folder in the test's registry,
// stand-ins for the programs it supervises, the recording test viewer as qemView and the
// recording module as the other generation's starter module. The test process owns windows of
// the classes the starter addresses at the session's end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/module.h"
#include "desktop/starter/starter_texts.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qem::starter;

// Binary mode keeps "\r\n" in a file list as written, and the temporary stream closes at the end
// of the statement, so the text is in the file before a starter is spawned to read it.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Callers do not look at a result: a failed ASSERT_EQ marks the test as failed but leaves just
// this helper, and the test body goes on.
void SetMachineString(const std::string& key, const char* value, const std::string& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle), ERROR_SUCCESS);
  // The length counts the terminating null that REG_SZ data carries: "abc" is stored as 4 bytes.
  RegSetValueExA(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(handle);
}

// The condition is tested before the clock, so one that already holds costs no sleep, and one that
// turns true during the last sleep still counts. The wait can therefore exceed ms by one sleep and
// one run of the condition.
bool WaitUntil(const std::function<bool()>& condition, int ms) {
  const auto start = Clock::now();
  while (!condition()) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool Alive(DWORD pid) { return !platform::ProcessHasEnded(pid); }

// A stand-in for a supervised program: a copy of sleep under the program's name.
struct StandIn {
  HANDLE process = nullptr;
  DWORD pid = 0;
};

// The program is a real copy in the folder, so the same name can run from two installations and
// the tests can tell which of them the starter ends. The argument 60 lets it end by itself after a
// minute. The caller passes the result to Track, or TearDown does not know of it.
StandIn StartStandIn(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  const fs::path program = folder / name;
  // copy_file throws when the target exists, so a copy already in the folder is used again.
  if (!fs::exists(program)) fs::copy_file("/bin/sleep", program);
  StandIn standIn;
  standIn.process = platform::SpawnProcess({program.string(), "60"}, {}, &standIn.pid);
  return standIn;
}

class StarterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_install.path());
    fs::copy_file(QEM_STARTER_PATH, m_install.File("qemSEMr"));
    // Set in the test process, whose environment the starters spawned later inherit.
    setenv("QEM_STARTER_EXIT_PAUSE_MS", "0", 1);
  }

  // Runs after a failed assertion too, and before the temporary folders of the fixture are
  // destroyed. It owns the handles in m_started: a test may wait on them but must not close them.
  void TearDown() override {
    for (const StandIn& started : m_started) {
      if (Alive(started.pid)) platform::EndProcess(started.pid, 1000);
      CloseHandle(started.process);
    }
  }

  // A test that skips this and sets no other generation's key runs the starter with neither
  // generation installed, which changes what counts as a leftover.
  void InstallGeneration2() {
    SetMachineString(kProductKey, kInstallDirValue, m_install.path().string());
  }

  // Starts a starter from the folder and waits for its window; the window in *window, its
  // standard error into the file errors names, when given.
  StandIn Start(const fs::path& folder, std::vector<std::string> arguments = {},
                HWND* window = nullptr, const std::string& errors = {}) {
    std::vector<std::string> argv{(folder / "qemSEMr").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    StandIn starter;
    platform::SpawnOptions options;
    HANDLE errorFile = nullptr;
    if (!errors.empty()) {
      // FILE_SHARE_READ lets the test read the notes while the starter is still writing them;
      // CREATE_ALWAYS empties a file left under that name.
      errorFile = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      options.standardError = errorFile;
    }
    starter.process = platform::SpawnProcess(argv, options, &starter.pid);
    // This is the test's own handle, closed after the spawn because the child needs it until then.
    if (errorFile) CloseHandle(errorFile);
    // Recorded before the wait, so that TearDown also ends a starter that never shows a window.
    m_started.push_back(starter);
    HWND found = nullptr;
    // Several starters can run at once with windows of the same class, so a window counts only if
    // its process is the one just spawned. A starter that ends early stops the wait at once
    // instead of using up the 10 seconds; the result is then null, as after a timeout.
    WaitUntil([&] {
      found = nullptr;
      // Passing the last window back in continues the search behind it; starting from null again
      // would find the same first window each time.
      for (HWND w = FindWindowExA(nullptr, nullptr, kWindowClass, nullptr); w;
           w = FindWindowExA(nullptr, w, kWindowClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == starter.pid) found = w;
      }
      return found != nullptr || !Alive(starter.pid);
    }, 10000);
    if (window) *window = found;
    return starter;
  }

  StandIn Track(StandIn standIn) {
    m_started.push_back(standIn);
    return standIn;
  }

  // Waits first, since a process has its exit code only once it has ended. The handle must still
  // be open, which holds until TearDown.
  static DWORD ExitCode(HANDLE process, DWORD ms = 10000) {
    WaitForSingleObject(process, ms);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
  }

  qem::testing::TempFolder m_install{"installation"};
  // Depending on the test, a second installation whose processes must survive, or the folder of
  // the other generation.
  qem::testing::TempFolder m_other{"other-installation"};
  std::vector<StandIn> m_started;
};

// ---- the session end

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
};

// Records nothing itself: messages that are sent arrive here and get the default handling, while
// posted ones stay in the queue until Pump takes them. The session end test thus sees what was
// posted.
LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// The windows belong to the calling thread, so Pump must run on that same thread. The class name
// serves as the title too, and each call needs a name of its own because a class can be registered
// once.
HWND Recorder(const char* className) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &RecorderProc;
  windowClass.lpszClassName = className;
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, className, className, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                         nullptr);
}

// Always runs for the whole time, so an empty result means that nothing came during it.
// PeekMessageA is used because WM_QUIT is one of the messages looked for: it is returned like the
// others, whereas GetMessageA would report it as the end of the loop. Nothing is dispatched.
std::vector<Received> Pump(int ms) {
  std::vector<Received> received;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(ms)) {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      received.push_back({message.hwnd, message.message, message.wParam});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return received;
}

TEST_F(StarterProgram, TheSessionEndTellsTheHostTheTrayAndEveryWindowToQuit) {
  HWND host = Recorder(kHostWindowClass);
  HWND other = Recorder(kOtherGenerationWindowClass);
  HWND tray = Recorder(kTrayWindowClass);
  HWND anyWindow = Recorder("SomeProgramOfTheSuite");
  ASSERT_TRUE(host && other && tray && anyWindow);
  HWND window = nullptr;
  const StandIn starter = Start(m_install.path(), {}, &window);
  ASSERT_NE(window, nullptr);
  // Registering the same text gives the same message number in each process, so this is the value
  // the starter posts.
  const UINT quit = RegisterWindowMessageA(kQuitMessage);

  // A wParam of 0 means that the session does not end after all, so none of the windows may be
  // told anything. Pumping here also empties the queue for the second part.
  SendMessageA(window, WM_ENDSESSION, 0, 0);
  for (const Received& r : Pump(300))
    EXPECT_TRUE(r.message != WM_QUIT && r.message != WM_ENDSESSION && r.message != quit)
        << "message 0x" << std::hex << r.message << " after WM_ENDSESSION(0)";

  SendMessageA(window, WM_ENDSESSION, 1, 0);
  const auto received = Pump(500);
  // The wParam must be 0 in each case, even in the WM_ENDSESSION that reaches the tray, although
  // the starter itself received that message with 1.
  auto got = [&](HWND target, UINT message) {
    for (const Received& r : received)
      if (r.window == target && r.message == message && r.wParam == 0) return true;
    return false;
  };
  EXPECT_TRUE(got(host, WM_QUIT));
  EXPECT_TRUE(got(other, WM_QUIT));
  EXPECT_TRUE(got(tray, WM_ENDSESSION));
  // The class of this window is the test's own invention, so the message can reach it only by
  // going to windows in general, not by a lookup of known classes.
  EXPECT_TRUE(got(anyWindow, quit));
  EXPECT_TRUE(got(tray, quit));
  EXPECT_TRUE(Alive(starter.pid));

  // The menu's exit ends the starter like a normal run.
  SendMessageA(window, WM_COMMAND, kCommandExit, 0);
  EXPECT_EQ(ExitCode(starter.process), 0u);
  for (HWND w : {host, other, tray, anyWindow}) DestroyWindow(w);
}

TEST_F(StarterProgram, AltQuestionMarkAndAltSlashOpenTheAboutBox) {
  const std::string errors = qem::testing::TempPath("starter.err");
  unsetenv("QEM_DIALOG_SCRIPT");
  HWND window = nullptr;
  const StandIn starter = Start(m_install.path(), {}, &window, errors);
  ASSERT_NE(window, nullptr);
  // Reads the whole file anew on each call, because the starter goes on writing to it. Two notes
  // in the file give 2, an empty file 0.
  auto boxes = [&] {
    const std::string text = qem::testing::ReadFileOrEmpty(errors);
    size_t count = 0;
    for (size_t at = text.find("message box"); at != std::string::npos;
         at = text.find("message box", at + 1))
      ++count;
    return count;
  };
  // Each of the two keys gives the About box; an Alt key outside the table, handled before the
  // second, gives nothing.
  ASSERT_TRUE(PostMessageA(window, WM_SYSCHAR, '?', 0)) << GetLastError();
  // The first box must be noted before more keys are posted, so that the later count can be put
  // down to them.
  ASSERT_TRUE(WaitUntil([&] { return boxes() >= 1; }, 5000))
      << qem::testing::ReadFileOrEmpty(errors);
  ASSERT_TRUE(PostMessageA(window, WM_SYSCHAR, 'x', 0)) << GetLastError();
  ASSERT_TRUE(PostMessageA(window, WM_SYSCHAR, '/', 0)) << GetLastError();
  EXPECT_TRUE(WaitUntil([&] { return boxes() >= 2; }, 5000))
      << qem::testing::ReadFileOrEmpty(errors);
  // The wait above accepts two or more; this asks for exactly two, one for '?' and one for '/'. A
  // third would mean that 'x' opened a box as well.
  EXPECT_EQ(boxes(), 2u) << qem::testing::ReadFileOrEmpty(errors);
  EXPECT_NE(qem::testing::ReadFileOrEmpty(errors).find(kWindowTitle), std::string::npos);
  EXPECT_TRUE(Alive(starter.pid));
}

// A stray copy of a reader library beside the starter and one in an LD_LIBRARY_PATH folder are
// each noted once on standard error; both stay where they are, as does the same name's copy in
// the folder searched after the one where it was found first.
TEST_F(StarterProgram, StrayReaderLibrariesAreNotedAndLeftInPlace) {
  const std::string beside = platform::ModuleFile("CT32.dll");
  const std::string onPath = platform::ModuleFile("SPECHY.dll");
  qem::testing::TempFolder path{"library-path"};
  fs::create_directories(path.path());
  // The contents are plain text that no loader accepts, so the note has to come from finding the
  // file, not from loading it.
  WriteFile(m_install.File(beside), "not a library");
  WriteFile(path.File(onPath), "not a library either");
  WriteFile(path.File(beside), "found after the copy beside the starter");
  const char* old = std::getenv("LD_LIBRARY_PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned. The pointer is
  // afterwards only compared with null, to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  // The colon is added only when something follows it, because the loader takes an empty entry as
  // the current directory. With "/a" saved and the folder "/t" the value is "/t:/a", with nothing
  // saved it is "/t".
  setenv("LD_LIBRARY_PATH", (path.path().string() + (saved.empty() ? "" : ":" + saved)).c_str(), 1);
  const std::string errors = qem::testing::TempPath("starter-stray.err");
  HWND window = nullptr;
  const StandIn starter = Start(m_install.path(), {}, &window, errors);
  // Restored as soon as the starter has inherited the value, and ahead of the first assertion that
  // could leave the test.
  if (old) setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else unsetenv("LD_LIBRARY_PATH");
  ASSERT_NE(window, nullptr) << qem::testing::ReadFileOrEmpty(errors);

  const std::string notedBeside =
      "starter: a stray copy of " + beside + " lies at " + fs::canonical(m_install.File(beside)).string();
  const std::string notedOnPath =
      "starter: a stray copy of " + onPath + " lies at " + fs::canonical(path.File(onPath)).string();
  // The window may appear before the search for stray copies is over, so the notes are awaited
  // separately.
  ASSERT_TRUE(WaitUntil([&] {
    const std::string text = qem::testing::ReadFileOrEmpty(errors);
    return text.find(notedBeside) != std::string::npos && text.find(notedOnPath) != std::string::npos;
  }, 10000)) << qem::testing::ReadFileOrEmpty(errors);
  const std::string text = qem::testing::ReadFileOrEmpty(errors);
  EXPECT_EQ(text.find(path.File(beside)), std::string::npos) << "one copy per name: " << text;
  EXPECT_EQ(text.find("stray copy of libc.so.6"), std::string::npos) << "the system's own stays unnoted";
  for (const std::string& copy : {m_install.File(beside), path.File(onPath), path.File(beside)})
    EXPECT_TRUE(fs::exists(copy)) << copy << " deleted";
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(m_install.File(beside)), "not a library");
  EXPECT_TRUE(Alive(starter.pid));
}

// ---- process supervision

TEST_F(StarterProgram, ASecondStarterEndsTheFirstAndNothingElse) {
  fs::copy_file(QEM_STARTER_PATH, m_other.File("qemSEMr"));
  const StandIn first = Start(m_install.path());
  const StandIn foreign = Start(m_other.path());
  const StandIn tray = Track(StartStandIn(m_install.path(), "qemTray"));
  ASSERT_TRUE(Alive(first.pid) && Alive(foreign.pid) && Alive(tray.pid));
  const StandIn second = Start(m_install.path());
  EXPECT_TRUE(WaitUntil([&] { return !Alive(first.pid); }, 5000));
  // Killed outright, never asked to end (that would run its session end).
  const DWORD code = ExitCode(first.process, 2000);
  // 128 plus the signal number, here 9 for SIGKILL: 137.
  EXPECT_EQ(code, 128u + 9u);
  // Gives the second starter time to end something it should not; checked at once, the three
  // processes below would be alive in any case.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Alive(second.pid));
  EXPECT_TRUE(Alive(foreign.pid)) << "a starter of another installation was ended";
  EXPECT_TRUE(Alive(tray.pid)) << "neither generation is installed: nothing is a leftover";
}

TEST_F(StarterProgram, AFreshStartEndsOnlyThisInstallationsLeftovers) {
  InstallGeneration2();
  const StandIn host = Track(StartStandIn(m_install.path(), "qemSEMx"));
  const StandIn viewer = Track(StartStandIn(m_install.path(), "qemView"));
  const StandIn foreignHost = Track(StartStandIn(m_other.path(), "qemSEMx"));
  const StandIn foreignTray = Track(StartStandIn(m_other.path(), "qemTray"));
  // qemSEMx beside and no "-a": generation 2 starts; its tray does not run, so the host is a
  // leftover of a broken run.
  const StandIn starter = Start(m_install.path());
  // The foreign processes are checked after both leftovers have gone, when the clean-up is known
  // to have taken place.
  EXPECT_TRUE(WaitUntil([&] { return !Alive(host.pid) && !Alive(viewer.pid); }, 10000));
  EXPECT_TRUE(Alive(foreignHost.pid));
  EXPECT_TRUE(Alive(foreignTray.pid));
  EXPECT_TRUE(Alive(starter.pid));
}

TEST_F(StarterProgram, HostAndTrayWithoutAHostObjectAreLeftovers) {
  InstallGeneration2();
  const StandIn host = Track(StartStandIn(m_install.path(), "qemSEMx"));
  const StandIn tray = Track(StartStandIn(m_install.path(), "qemTray"));
  HWND window = nullptr;
  const StandIn starter = Start(m_install.path(), {}, &window);
  ASSERT_NE(window, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Both run, but no host object can be made (no class registered): a broken run's leftovers.
  // With a registered host the starter only creates and releases its object (the road test).
  EXPECT_FALSE(Alive(host.pid));
  EXPECT_FALSE(Alive(tray.pid));
  static_cast<void>(starter);
}

// ---- the other generation

TEST_F(StarterProgram, AStarterModuleThatFailsToLoadEndsTheStarterWithTheBindersResult) {
  const fs::path generation3 = m_other.path();
  fs::create_directories(generation3);
  WriteFile(generation3 / kStarterModule, "no library");
  fs::copy_file(generation3 / kStarterModule, m_install.File(kStarterModule));
  WriteFile(m_install.File("qemBootLoader"), "#!/bin/sh\n");
  SetMachineString(kOtherGenerationKey, kInstallDirValue, generation3.string());
  // The expected code is not written down but obtained by loading the same file with the same
  // class the test names the binder. It must not be 0, or a starter that ended normally would pass
  // too.
  CqemModule binder;
  const DWORD expected = binder.Load(m_install.File(kStarterModule).c_str());
  ASSERT_NE(expected, 0u);
  // No window is needed here: Start returns once the process has ended.
  const StandIn starter = Start(m_install.path());
  EXPECT_EQ(ExitCode(starter.process), expected);
}

TEST_F(StarterProgram, TheStarterModuleRunsJob100DWithTheSplashFlag) {
  const fs::path generation3 = m_other.path();
  fs::create_directories(generation3);
  fs::copy_file(QEM_STARTER_MODULE_PATH, generation3 / kStarterModule);
  fs::copy_file(QEM_STARTER_MODULE_PATH, m_install.File(kStarterModule));
  WriteFile(m_install.File("qemBootLoader"), "#!/bin/sh\n");
  SetMachineString(kOtherGenerationKey, kInstallDirValue, generation3.string());
  const std::string log = qem::testing::TempPath("module.log");
  // Must precede Start, since the module finds the log through the environment the starter
  // inherits.
  setenv("QEM_FIXTURE_LOG", log.c_str(), 1);
  const StandIn starter = Start(m_install.path(), {"-splash"});
  EXPECT_TRUE(WaitUntil([&] {
    return qem::testing::ReadFileOrEmpty(log).find("DoJob flags 0x60000000") != std::string::npos;
  }, 5000)) << qem::testing::ReadFileOrEmpty(log);
  EXPECT_TRUE(Alive(starter.pid));
  unsetenv("QEM_FIXTURE_LOG");
}

TEST_F(StarterProgram, AProgramWaitingForGeneration3GetsTheBootLoaderWithItsSplash) {
  const fs::path generation3 = m_other.path();
  fs::create_directories(generation3);
  const std::string log = qem::testing::TempPath("bootloader.log");
  // The script appends its arguments to the log: a start without any leaves "run " with the
  // trailing space, one with the splash leaves "run -splash".
  WriteFile(generation3 / "qemBootLoader", "#!/bin/sh\necho \"run $*\" >> '" + log + "'\n");
  fs::permissions(generation3 / "qemBootLoader", fs::perms::owner_all);
  SetMachineString(kOtherGenerationKey, kInstallDirValue, generation3.string());
  setenv("QEM_STARTER_WAIT_MS", "300", 1);
  // Generation 3 alone is installed: its boot loader starts at once, without the splash.
  Start(m_install.path());
  // Compared as a whole, so that a second start or an argument would show.
  ASSERT_TRUE(WaitUntil([&] { return qem::testing::ReadFileOrEmpty(log) == "run \n"; }, 5000))
      << qem::testing::ReadFileOrEmpty(log);
  // Nobody waits: the timer starts nothing more.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(log), "run \n");
  // A program holds both mutexes: the boot loader again, with the splash.
  HANDLE wait = CreateMutexA(nullptr, TRUE, kWaitMutex);
  HANDLE splash = CreateMutexA(nullptr, TRUE, kSplashMutex);
  ASSERT_TRUE(wait && splash);
  // Searched rather than compared: the timer may fire between the two creations or several times,
  // which adds further lines.
  EXPECT_TRUE(WaitUntil([&] {
    return qem::testing::ReadFileOrEmpty(log).find("run -splash\n") != std::string::npos;
  }, 5000)) << qem::testing::ReadFileOrEmpty(log);
  ReleaseMutex(splash);
  ReleaseMutex(wait);
  CloseHandle(splash);
  CloseHandle(wait);
  unsetenv("QEM_STARTER_WAIT_MS");
}

// ---- printed documents

TEST_F(StarterProgram, AListedPdfOpensInTheViewerWithTempWithinAPoll) {
  InstallGeneration2();
  fs::copy_file(QEM_TEST_VIEWER_PATH, m_install.File("qemView"));
  qem::testing::TempFolder port("port0");
  fs::create_directories(port.path());
  SetMachineString("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Varentek Port "
                   "Monitor\\Ports\\DocPort0:",
                   kPortFolderValue, port.path().string());
  const std::string log = qem::testing::TempPath("viewer.log");
  setenv("QEM_TEST_VIEWER_LOG", log.c_str(), 1);
  HWND window = nullptr;
  Start(m_install.path(), {}, &window);
  ASSERT_NE(window, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the first poll's clean-up

  // Each listing is taken by the next poll: once a poll took the first, the second, listed at
  // once, waits one whole period (1000 ms) and no more than the poll after it.
  auto listAndOpen = [&](const std::string& name) {
    // The PDF is written before the list that names it, so a poll that reads the list finds the
    // document in place.
    WriteFile(port.File(name), "%PDF-1.4\n");
    WriteFile(port.File("FileList.txt"), port.File(name) + "\r\n");
    // Both lines in one piece check that the viewer got exactly this order: the switch first, then
    // the document.
    const std::string expected = "arg: -temp\narg: " + port.File(name) + "\n";
    EXPECT_TRUE(WaitUntil([&] {
      return qem::testing::ReadFileOrEmpty(port.File("FileList.txt")).empty();
    }, 3000)) << "still listed: " << name;
    // Taken when the list was found empty, before the wait for the viewer, so the time stands for
    // the poll and not for the start of a program.
    const auto taken = Clock::now();
    EXPECT_TRUE(WaitUntil([&] {
      return qem::testing::ReadFileOrEmpty(log).find(expected) != std::string::npos;
    }, 5000)) << qem::testing::ReadFileOrEmpty(log);
    return taken;
  };
  const auto first = listAndOpen("printed.pdf");
  const auto second = listAndOpen("second.pdf");
  const auto period =
      std::chrono::duration_cast<std::chrono::milliseconds>(second - first).count();
  // Both times lie just after a poll. If polls fall at 2000 and 3000 ms, a second listing written
  // at 2100 is taken at 3000, which gives about 1000. The lower bound leaves 100 ms for the coarse
  // sampling of WaitUntil; a missed poll would give about 2000 and fail the upper one.
  EXPECT_GE(period, 900) << "the poll runs faster than its period";
  EXPECT_LT(period, 2000) << "a listing missed the next poll";
  unsetenv("QEM_TEST_VIEWER_LOG");
}

}  // namespace
