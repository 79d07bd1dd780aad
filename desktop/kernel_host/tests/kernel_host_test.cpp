// The kernel host program: the job road from client processes, its end, its single instance and
// its registration, each in a private installation registered by the host's own -RegServer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/job_proxies.h"
#include "platform/suite/jobserver/semx_interface.h"
#include "platform/ui/message.h"
#include "platform/ui/session_end.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/pcsc/socket_stub.h"
#include "testing/variants.h"

namespace {

namespace fs = std::filesystem;
using platform::ComPtr;

// The tests look the host up by this window class: a window found means a host is up, and the same
// window takes the posted WM_QUIT.
constexpr char kHostClass[] = "qemSEMx_wclassVarentek Quillbox 2.8";

using qem::testing::I4;

// The same number as I4 gives but with another variant type, for the check that the host tells
// keys apart by type as well as by value.
VARIANT I2(SHORT value) {
  VARIANT v;
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

// A file that cannot be opened gives an empty text, so a log not yet written counts as one without
// lines.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts lines that begin with the given text: "start 4711" counts for "start", a line that holds
// the word further in does not.
int CountLines(const std::string& text, const std::string& start) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) ++n;
  return n;
}

// Hosts of this installation only: other test programs run hosts of their own meanwhile.
std::vector<DWORD> HostsIn(const std::string& dir) {
  std::vector<DWORD> found;
  // The whole path is compared, so dir must end with a slash, as Install leaves m_dir.
  for (const auto& image : platform::ListProcessImages())
    if (image.path == dir + "qemSEMx") found.push_back(image.processId);
  return found;
}

// Polls every 20 ms and counts only the sleeps, so a slow condition stretches the wait beyond ms.
// With the default 20000 there are up to 1000 sleeps.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (condition()) return true;
    Sleep(20);
  }
  // One last look after the final sleep, so a condition that came true during it still counts.
  return condition();
}

// A private installation: the host, the job server and a kernel, registered by the host.
class KernelHost : public ::testing::Test {
 public:
  // Must come first in a test, as the other helpers build their paths on m_dir. QEM_TEST_TMP and
  // QEM_ROOT have to be set, because a std::string cannot be made from a null pointer.
  void Install(const char* kernel) {
    // Static because each test gets a new fixture object: a member would start again at the same
    // folder, and copy_file throws when its target exists.
    static int serial = 0;
    m_dir = std::string(std::getenv("QEM_TEST_TMP")) + "/host" + std::to_string(++serial) + "/";
    fs::create_directories(m_dir);
    fs::copy_file(QEM_HOST_PATH, m_dir + "qemSEMx");
    fs::copy_file(QEM_JOBSERVER_PATH, m_dir + "qemJob.so");
    fs::copy_file(kernel, m_dir + "qemSEMk.so");
    m_log = std::string(std::getenv("QEM_ROOT")) + "/fixture_kernel.log";
    // The log lies outside the private folder and is shared by all installations, so lines of an
    // earlier test would spoil the counts.
    fs::remove(m_log);
  }
  // The environment is set here, before a test starts its first host, so that the child processes
  // can take it over.
  void SetUp() override {
    // The copies find the platform's libraries in the build's staging folder.
    setenv("LD_LIBRARY_PATH", std::getenv("QEM_STAGE_DIR"), 1);
    setenv("QEM_DIALOG_SCRIPT", DialogScript().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(platform::jobs::RegisterJobInterfaces(), S_OK);
  }
  // Runs after a failed assertion too, so a test that returned early leaves no host behind. The
  // hosts end before the three registry trees go, and the next test then registers from nothing.
  void TearDown() override {
    for (DWORD pid : HostsIn(m_dir)) platform::EndProcess(pid, 3000);
    CoUninitialize();
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "AppID");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TypeLib");
  }

  static std::string DialogScript() {
    const std::string path = std::string(std::getenv("QEM_TEST_TMP")) + "/answer-all.txt";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is handed on.
    std::ofstream(path) << "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n";
    return path;
  }

  // What the staged kernel's start-up needs in the private installation: its language module
  // beside it, a tray server (the recording tray, registered in-process), and a PC/SC socket
  // that accepts connections (the smart-card service check).
  void PrepareStagedKernelStart() {
    fs::copy_file(QEM_LANGUAGE_MODULE, m_dir + fs::path(QEM_LANGUAGE_MODULE).filename().string());
    const HMODULE tray = LoadLibraryA((std::string(QEM_TEST_TRAY) + "/qemTrayO.so").c_str());
    // A fatal assertion leaves only this helper; the calling test still goes on to its next
    // statement.
    ASSERT_TRUE(tray) << QEM_TEST_TRAY;
    const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(tray, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
    // Set here and not in SetUp, because m_dir is known only after Install.
    setenv("QEM_TRAY_LOG", (m_dir + "tray.log").c_str(), 1);
    setenv("QEM_KERNEL_PAUSE_MS", "0", 1);
    qem::testing::AnswerPcscSocket();
  }

  // Runs the host until it ends and returns its exit code and output. A host that is meant to stay
  // and serve is started with StartHost instead, or this call would wait for it.
  qem::testing::CommandResult Host(const std::vector<std::string>& args) {
    std::vector<std::string> line{m_dir + "qemSEMx"};
    line.insert(line.end(), args.begin(), args.end());
    return qem::testing::RunCommand(line);
  }
  void Register() {
    ASSERT_EQ(Host({"-RegServer"}).exitCode, 0);
    // The keys were written by another process, so this process resets its registry state before
    // it looks a class up.
    platform::RegistryReset();
  }
  // Runs one client process, which gets the output path as its first argument and the job ids
  // after it, and returns what it wrote. The exit code is checked with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::string Jobs(const std::vector<std::string>& ids) {
    // Atomic because two threads call this at the same time in the first test, and each client
    // needs an output file of its own.
    static std::atomic<int> serial{0};
    const std::string out = m_dir + "jobs" + std::to_string(++serial) + ".txt";
    std::vector<std::string> line{QEM_JOB_CLIENT_PATH, out};
    line.insert(line.end(), ids.begin(), ids.end());
    const auto result = qem::testing::RunCommand(line);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ReadFile(out);
  }
  std::vector<DWORD> Hosts() { return HostsIn(m_dir); }
  // Starts the host by hand, as COM would, and waits for its window.
  HANDLE StartHost(DWORD* pid) {
    // The caller owns the returned handle and normally passes it to ExitCodeOf, which closes it.
    platform::SpawnOptions options;
    HANDLE process = platform::SpawnProcess({m_dir + "qemSEMx", "-Embedding"}, options, pid);
    EXPECT_TRUE(process);
    // Without this wait a following PostMessageA could find no window and the quit message would
    // not reach the host.
    EXPECT_TRUE(WaitFor([] { return FindWindowA(kHostClass, nullptr) != nullptr; }));
    return process;
  }
  DWORD ExitCodeOf(HANDLE process) {
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    // Starts with a nonzero value, so a failed query cannot pass for the exit code 0 the tests
    // expect.
    DWORD code = 259;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
  }
  std::string Log() { return ReadFile(m_log); }

  // Ends with a slash, so file names are appended directly; empty until Install has run.
  std::string m_dir;
  std::string m_log;
};

TEST_F(KernelHost, JobsOfTwoClientProcessesReachOneHostAndComeBackUnchanged) {
  Install(QEM_FIXTURE_KERNEL);
  Register();
  std::string first, second;
  // Two threads let the client processes overlap, so both may ask for a host while none is running
  // yet.
  std::thread a([&] { first = Jobs({"0x3101", "0x3102"}); });
  std::thread b([&] { second = Jobs({"0x3203"}); });
  a.join();
  b.join();
  // The expected result follows from the job id and not from the order of arrival: 3101 gives
  // 21000001 and item 3102, 3203 gives 21000003 and item 3204. The checks therefore hold whichever
  // client is served first.
  EXPECT_NE(first.find("job 3101 result 21000001 item 3102"), std::string::npos) << first;
  EXPECT_NE(first.find("job 3102 result 21000002 item 3103"), std::string::npos) << first;
  EXPECT_NE(second.find("job 3203 result 21000003 item 3204"), std::string::npos) << second;
  // Fatal, because the next line cuts into the log and substr would throw on an empty one.
  ASSERT_EQ(CountLines(Log(), "start"), 1) << Log();
  // Skips the six characters of "start "; stoul stops at the first character that is no digit, so
  // "start 4711" gives 4711.
  const DWORD serving = static_cast<DWORD>(std::stoul(Log().substr(6)));
  EXPECT_FALSE(platform::ProcessHasEnded(serving)) << "releasing every object leaves it running";

  // This process has no kernel: its own job objects take the road through the host too.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(kQuillboxJob1ProgId).c_str(), &clsid), S_OK);
  ComPtr<IqemJob> job;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, job.PutVoid()), S_OK);
  LONG result = 0;
  job->SetJob(I4(0x7001), 0, &result);
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(job->DoJob(empty, 0, &result), S_OK);
  // DoJob itself answers S_OK and the kernel's value comes through the out argument. The cast lets
  // the negative LONG compare with the unsigned constant.
  EXPECT_EQ(static_cast<DWORD>(result), 0xE1007001u) << "the kernel's negative return";

  // The process query is the host's; the same key as VT_I2 goes to the kernel.
  ComPtr<IqemSEMx> host;
  ASSERT_EQ(CoCreateInstance(CLSID_qemSEMx, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemSEMx,
                             host.PutVoid()), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(host->GetData(0, I4(-1), 0, &value, &result), S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<DWORD>(result), 0x21000001u);
  // With -1 as VT_I4 the answer above was a VT_UI4 of 0xFFFFFFFF; as VT_I2 the same number gives a
  // VT_I4 holding 2, the value of VT_I2.
  ASSERT_EQ(host->GetData(0, I2(-1), 0, &value, &result), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, VT_I2) << "the fixture kernel answers the key's type";
  // Still one start: the job object of this process and the local server object both used the host
  // the clients had started.
  EXPECT_EQ(CountLines(Log(), "start"), 1) << Log();
}

TEST_F(KernelHost, TheStagedKernelReadsTheJobIdFromTheCallersJobObject) {
  Install(QEM_KERNEL_PATH);
  // Needs the folder that Install made, and must come before the job that starts the host, which
  // needs these files and settings.
  PrepareStagedKernelStart();
  Register();
  const std::string out = Jobs({"0x7777", "none"});
  // The two jobs differ only in their id, and the results differ too, which shows that the id
  // reaches the kernel.
  EXPECT_NE(out.find("job 7777 result e100fff0"), std::string::npos) << out;
  EXPECT_NE(out.find("job 0 result e100fffc"), std::string::npos) << out;
}

TEST_F(KernelHost, EachEndUninitialisesTheKernelOnceAndExitsWithZero) {
  Install(QEM_FIXTURE_KERNEL);
  Register();
  struct Case {
    const char* name;
    std::function<void(KernelHost&)> end;
  };
  const Case kCases[] = {
      {"job 0x100F, as the kernel's exit", [](KernelHost& t) { t.Jobs({"0x100F"}); }},
      {"posted WM_QUIT",
       [](KernelHost&) { PostMessageA(FindWindowA(kHostClass, nullptr), WM_QUIT, 0, 0); }},
      {"session end", [](KernelHost&) { platform::DeliverSessionEnd(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts a host of its own, so the log must hold the lines of this run only.
    fs::remove(m_log);
    DWORD pid = 0;
    HANDLE process = StartHost(&pid);
    ASSERT_TRUE(process);
    c.end(*this);
    // Waits for the process to end, so the log is complete when the next line counts in it.
    EXPECT_EQ(ExitCodeOf(process), 0u);
    // The process id in the line ties the kernel's end to this very host.
    EXPECT_EQ(CountLines(Log(), "end " + std::to_string(pid)), 1) << Log();
  }
}

TEST_F(KernelHost, AKilledHostIsReplacedByTheNextJob) {
  Install(QEM_FIXTURE_KERNEL);
  Register();
  // Killed during its start-up (holding the mutex), then once it serves.
  DWORD early = 0;
  platform::SpawnOptions options;
  HANDLE starting = platform::SpawnProcess({m_dir + "qemSEMx", "-Embedding"}, options, &early);
  ASSERT_TRUE(starting);
  // The process gets no chance to clean up, so whatever it held at that moment is left abandoned
  // for the next host to cope with.
  TerminateProcess(starting, 9);
  CloseHandle(starting);
  // TerminateProcess only asks for the end; without the wait the next job could still meet the
  // dying host.
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(early); }));
  EXPECT_NE(Jobs({"0x3101"}).find("result 21000001"), std::string::npos);
  const auto serving = Hosts();
  // Fatal, because serving[0] is read below.
  ASSERT_EQ(serving.size(), 1u);
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, serving[0]);
  ASSERT_TRUE(process);
  TerminateProcess(process, 9);
  CloseHandle(process);
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(serving[0]); }));
  EXPECT_NE(Jobs({"0x3102"}).find("result 21000002"), std::string::npos);
  const auto fresh = Hosts();
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_NE(fresh[0], serving[0]);

  // A job object of this process keeps its host's object between jobs; when that host is gone
  // its next job starts another.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(kQuillboxJob1ProgId).c_str(), &clsid), S_OK);
  ComPtr<IqemJob> job;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, job.PutVoid()), S_OK);
  LONG result = 0;
  job->SetJob(I4(0x3105), 0, &result);
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(job->DoJob(empty, 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), 0x21000005u);
  process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, fresh[0]);
  ASSERT_TRUE(process);
  TerminateProcess(process, 9);
  CloseHandle(process);
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(fresh[0]); }));
  // Cleared so that the first job's value cannot pass for the second's.
  result = 0;
  // No new SetJob: the job object still holds 0x3105, so the new host must give the same
  // 0x21000005.
  ASSERT_EQ(job->DoJob(empty, 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), 0x21000005u);
  const auto third = Hosts();
  ASSERT_EQ(third.size(), 1u);
  EXPECT_NE(third[0], fresh[0]);
}

TEST_F(KernelHost, ASecondHostShowsTheRunningMessageAndEnds) {
  Install(QEM_FIXTURE_KERNEL);
  Register();
  DWORD pid = 0;
  HANDLE first = StartHost(&pid);
  ASSERT_TRUE(first);
  struct Case {
    const char* lang;
    const char* text;
  };
  // The texts are compared character by character, including the two spaces after "Der".
  const Case kCases[] = {
      {"C", "The Varentek Quillbox Manager is currently running!"},
      {"de_DE.UTF-8", "Der  Varentek Quillbox Manager wurde bereits gestartet!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    // Returns although the first host keeps running, because the second one ends by itself, with
    // exit code 0.
    const auto second = Host({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.output.find(std::string("(\"Varentek Quillbox\") \"") + c.text), std::string::npos)
        << second.output;
  }
  unsetenv("LANG");
  EXPECT_FALSE(platform::ProcessHasEnded(pid));
  EXPECT_NE(Jobs({"0x3101"}).find("result 21000001"), std::string::npos) << "the first serves on";
  PostMessageA(FindWindowA(kHostClass, nullptr), WM_QUIT, 0, 0);
  EXPECT_EQ(ExitCodeOf(first), 0u);
}

TEST_F(KernelHost, AHostBlockedTenSecondsByTheStartUpMutexShowsTheCanceledMessage) {
  // Another instance holds the start-up mutex: after 10 s the host says so and ends failed.
  Install(QEM_FIXTURE_KERNEL);
  // TRUE makes this thread the owner at once, so the host finds the mutex taken. Only the owning
  // thread can release it, so the release below has to stay on this thread.
  HANDLE held = CreateMutexA(nullptr, TRUE, "SEMx_Mutex");
  ASSERT_TRUE(held);
  const auto started = std::chrono::steady_clock::now();
  const auto blocked = Host({});
  const auto waited = std::chrono::steady_clock::now() - started;
  ReleaseMutex(held);
  CloseHandle(held);
  EXPECT_NE(blocked.exitCode, 0);
  EXPECT_NE(blocked.output.find("(\"Varentek Quillbox\") \"Start of Varentek Quillbox Manager is canceled "
                                "by another instance !"),
            std::string::npos)
      << blocked.output;
  // The lower bound leaves 100 ms for timer tolerance; the upper one leaves room for process start
  // and message on a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_TRUE(HostsIn(m_dir).empty()) << "the blocked host ended";
}

// Tells three cases apart: no value when the key is missing, an empty text when the key exists but
// the value cannot be read, and otherwise the text. A null name reads the key's default value.
std::optional<std::string> ClassText(const std::string& key, const char* name = nullptr) {
  char data[1024];
  LONG size = sizeof data;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0;
  DWORD bytes = sizeof data;
  const LONG rv = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
  RegCloseKey(handle);
  (void)size;
  if (rv != ERROR_SUCCESS) return std::string();
  // Drops one closing NUL, so "ab" stored as 3 bytes comes back as "ab". Zero bytes are tested
  // first, as bytes - 1 would wrap around.
  return std::string(data, bytes && data[bytes - 1] == '\0' ? bytes - 1 : bytes);
}

TEST_F(KernelHost, RegServerAndUnregServerWriteAndRemoveExactlyTheScriptsKeys) {
  Install(QEM_FIXTURE_KERNEL);
  const std::string clsid = "CLSID\\{57F4F7BA-D412-4C27-B7C7-0E67777A6D38}";
  const std::string appId = "AppID\\{3B370B7D-1B2C-4B0E-9DFF-C629035DC50E}";
  const std::string typeLib = "TypeLib\\{6BB10C34-370F-40BD-9008-745E70D794B6}\\1.0";

  {
    platform::SpawnOptions options;
    HANDLE started = platform::SpawnProcess({m_dir + "qemSEMx", "/RegServer", "x"}, options);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WaitFor([] { return FindWindowA(kHostClass, nullptr) != nullptr; }))
        << "the remainder does not match: the host starts";
    platform::RegistryReset();
    EXPECT_FALSE(ClassText(clsid)) << "and registers nothing";
    PostMessageA(FindWindowA(kHostClass, nullptr), WM_QUIT, 0, 0);
    EXPECT_EQ(ExitCodeOf(started), 0u);
  }

  ASSERT_EQ(Host({"-RegServer"}).exitCode, 0);
  platform::RegistryReset();
  EXPECT_EQ(ClassText(clsid), "Quillbox ManagerO");
  EXPECT_EQ(ClassText(clsid + "\\LocalServer32"), m_dir + "qemSEMx");
  // An empty text, not a missing one: the key must exist, without a default text.
  EXPECT_EQ(ClassText(clsid + "\\Programmable"), "");
  EXPECT_EQ(ClassText(clsid, "AppID"), "{3B370B7D-1B2C-4B0E-9DFF-C629035DC50E}");
  EXPECT_EQ(ClassText(clsid + "\\TypeLib"), "{6BB10C34-370F-40BD-9008-745E70D794B6}");
  EXPECT_FALSE(ClassText(clsid + "\\ProgID"));
  EXPECT_FALSE(ClassText("Quillbox.SEMxO"));
  EXPECT_EQ(ClassText(appId), "qemSEMx");
  EXPECT_EQ(ClassText("AppID\\qemSEMx", "AppID"), "{3B370B7D-1B2C-4B0E-9DFF-C629035DC50E}");
  EXPECT_EQ(ClassText(typeLib), "qemSEMx 1.0 Type Library");
  EXPECT_EQ(ClassText("CLSID\\{0E9387AF-480E-4680-8EC4-03249DE10266}\\InprocServer32"),
            m_dir + "qemJob.so") << "the job server beside the host";
  EXPECT_TRUE(Hosts().empty());

  ASSERT_EQ(Host({"-UnregServer"}).exitCode, 0);
  platform::RegistryReset();
  EXPECT_FALSE(ClassText(clsid));
  EXPECT_FALSE(ClassText(appId));
  EXPECT_FALSE(ClassText("AppID\\qemSEMx"));
  EXPECT_FALSE(ClassText(typeLib));
  // An empty optional would mean the key is gone; an existing key without text still passes.
  EXPECT_TRUE(ClassText("AppID")) << "never removed as a whole";
  EXPECT_TRUE(ClassText("CLSID"));
}

TEST_F(KernelHost, AKernelWithoutInitializeEndsTheHostAfterItsMessage) {
  // No Register here: the host is run directly and not through COM, so it needs no class entry.
  Install(QEM_FIXTURE_KERNEL_NOINIT);
  struct Case {
    const char* lang;
    const char* text;
  };
  const Case kCases[] = {{"C", "Error loading "}, {"de_DE.UTF-8", "Fehler beim Laden von "}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    const auto run = Host({});
    EXPECT_EQ(run.exitCode, 0);
    // The message names qemSEMk.dll although the file beside the host is qemSEMk.so. Only the
    // start of the error code is checked, not its value.
    EXPECT_NE(run.output.find(c.text + m_dir + "qemSEMk.dll(Initialize), 0x"), std::string::npos)
        << run.output;
  }
  unsetenv("LANG");
}

}  // namespace
