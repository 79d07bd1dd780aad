// The staged starter as a user's log-on runs it: the autostart entry's command in a private
// installation of the staged tray, kernel host, kernel and options server, on a private Xvfb with
// a trayer panel. The kernel's icon is found in screenshots of the panel by its resource's pixels.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/starter/starter_texts.h"
#include "platform/contract/result_codes.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/session_end.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/panel_icon.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "tender/tools/kavr/restart_environment.h"
#include "tender/tools/kavr/terminate_environment.h"
#include "tools/setupclean/autostart_entries.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kPanelTop = kHeight - qem::testing::XSession::kTrayHeight;

std::string Stage() { return std::getenv("QEM_STAGE_DIR"); }

bool OnPath(const std::string& tool) {
  return qem::testing::RunCommand({"sh", "-c", "command -v " + tool}).exitCode == 0;
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = Clock::now();
  while (!condition()) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
  }
  return true;
}

std::vector<DWORD> ImagesAt(const std::string& path) {
  std::vector<DWORD> found;
  for (const auto& image : platform::ListProcessImages())
    if (image.path == path) found.push_back(image.processId);
  return found;
}

// The socket through which the platform offers the kernel host's class to clients.
std::string HostClassSocket() {
  return std::string(std::getenv("XDG_RUNTIME_DIR")) +
         "/quillbox/com-{57F4F7BA-D412-4C27-B7C7-0E67777A6D38}.sock";
}

// The digest option as the options server saved it: the user's value, else the machine's.
DWORD StoredDigest() {
  platform::RegistryReset();
  DWORD value = 0, size = sizeof value, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quillbox\\Options", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    const LONG read = RegQueryValueExA(key, "0x00000050", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read == ERROR_SUCCESS) return value;
  }
  size = sizeof value;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\Options\\0x00000050", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    RegQueryValueExA(key, "Value", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
  }
  return value;
}

QImage PanelShot() {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, 0, kPanelTop, kWidth, qem::testing::XSession::kTrayHeight)
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Whether the panel shows the kernel's idle icon (resource 110).
bool ShowsKernelIcon(const QImage& shot) {
  return qem::testing::PanelShowsIcon(
      shot, QString::fromUtf8((std::string(QEM_SOURCE_DIR) + "/platform/suite/design/icons/110.xpm").c_str()));
}

void SetDword(HKEY root, const std::string& key, const char* value, DWORD data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &handle), ERROR_SUCCESS);
  RegSetValueExA(handle, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(handle);
}

void SetString(HKEY root, const std::string& key, const char* value, const std::string& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &handle), ERROR_SUCCESS);
  RegSetValueExA(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(handle);
}

// The Exec line of an autostart entry as argv: quoted arguments, '\\' escapes.
std::vector<std::string> ExecArguments(const std::string& exec) {
  std::vector<std::string> argv;
  std::string current;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any || !current.empty()) argv.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  if (any || !current.empty()) argv.push_back(current);
  return argv;
}

struct Desktop {
  std::unique_ptr<qem::testing::XSession> session;
  std::unique_ptr<QGuiApplication> app;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

class StarterDesktopEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override {
    TheDesktop().app.reset();
    TheDesktop().session.reset();
  }
};

[[maybe_unused]] ::testing::Environment* const kStarterEnvironment =
    ::testing::AddGlobalTestEnvironment(new StarterDesktopEnvironment);

class StarterRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "import"})
      if (!OnPath(tool))
        GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    Desktop& desktop = TheDesktop();
    if (!desktop.session) {
      desktop.session = std::make_unique<qem::testing::XSession>(kWidth, kHeight);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      static int argc = 1;
      static char name[] = "starter_road_tests";
      static char* argv[] = {name, nullptr};
      desktop.app = std::make_unique<QGuiApplication>(argc, argv);
    }
    desktop.session->StartTray();
    unsetenv("QT_QPA_PLATFORM");
    Install();
  }

  void TearDown() override {
    if (!TheDesktop().session) return;
    for (const char* program : {"qemSEMr", "qemSEMx", "qemTray", "qemCFGo", "qemView"})
      for (DWORD pid : ImagesAt(m_dir + program)) platform::EndProcess(pid, 2000);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
    TheDesktop().session->StopTray();
  }

  // The staged programs and libraries in one folder, registered by their own -RegServer; the
  // starter's autostart entry as setup writes it; option 1 on, so "-a" starts generation 2.
  void Install() {
    m_dir = std::string(std::getenv("QEM_TEST_TMP")) + "/installation/";
    fs::create_directories(m_dir);
    for (const char* file : {"qemSEMr", "qemSEMx", "qemTray", "qemCFGo", "qemSEMk.so",
                             "deuSEMk.so", "qemTrayLib.so", "qemDsgn.so"})
      fs::copy_file(Stage() + "/" + file, m_dir + file, fs::copy_options::overwrite_existing);
    fs::copy_file(QEM_JOBSERVER_PATH, m_dir + "qemJob.so", fs::copy_options::overwrite_existing);
    setenv("LD_LIBRARY_PATH", Stage().c_str(), 1);
    setenv("QEM_STARTER_EXIT_PAUSE_MS", "0", 1);
    setenv("QEM_KERNEL_PAUSE_MS", "500", 1);
    // How long the servers stay after their last client and pause at their end is not what this
    // road looks at: short, as on the staged roads.
    setenv("QEM_SERVER_IDLE_MS", "200", 1);
    setenv("QEM_SERVER_PAUSE_MS", "100", 1);
    for (const char* server : {"qemSEMx", "qemTray", "qemCFGo"})
      ASSERT_EQ(qem::testing::RunCommand({m_dir + server, "-RegServer"}).exitCode, 0) << server;
    platform::RegistryReset();
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", "InstallDir", m_dir);
    const std::string option1 = "SOFTWARE\\Quillbox\\Options\\0x00000001";
    SetDword(HKEY_LOCAL_MACHINE, option1, "Type", 11);  // VT_BOOL
    SetDword(HKEY_LOCAL_MACHINE, option1, "Value", 1);
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\Options\\0x00000002", "Value", "deu");
    SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\Options\\0x00000002", "Type", 8);
    // The algorithm page's options: the digest choice offered, MD5 stored (shown as SHA-1).
    for (const auto& [id, value] : {std::pair{"0x00000057", 1u}, std::pair{"0x00000050", 1215u}}) {
      const std::string key = std::string("SOFTWARE\\Quillbox\\Options\\") + id;
      SetDword(HKEY_LOCAL_MACHINE, key, "Type", 3);
      SetDword(HKEY_LOCAL_MACHINE, key, "Value", value);
      SetDword(HKEY_LOCAL_MACHINE, key, "Admin", 1);
      SetDword(HKEY_LOCAL_MACHINE, key, "User", 1);
    }
    // The kernel's sheets are answered by the dialog script; the servers inherit it.
    const std::string script = std::string(std::getenv("QEM_TEST_TMP")) + "/answers.txt";
    std::ofstream(script) << "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n";
    setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
    ASSERT_TRUE(setupclean::SetRunEntry("Varentek_SEMr", "\"" + m_dir + "qemSEMr.exe\" -a"));
  }

  // Runs the autostart entry's command, as the session does at log-on.
  DWORD StartAsAtLogOn() {
    const auto exec = setupclean::ReadRunEntry("Varentek_SEMr");
    EXPECT_TRUE(exec.has_value());
    const auto argv = ExecArguments(exec.value_or(""));
    EXPECT_EQ(argv, (std::vector<std::string>{m_dir + "qemSEMr", "-a"}));
    DWORD pid = 0;
    HANDLE process = platform::SpawnProcess(argv, {}, &pid);
    EXPECT_NE(process, nullptr);
    if (process) CloseHandle(process);
    return pid;
  }

  bool ServersUp(int ms) {
    return WaitFor([&] {
      return ImagesAt(m_dir + "qemSEMx").size() == 1 && ImagesAt(m_dir + "qemTray").size() == 1;
    }, ms);
  }

  bool IconShows(int ms, const char* shotName) {
    const bool shown = WaitFor([] { return ShowsKernelIcon(PanelShot()); }, ms);
    PanelShot().save(QString::fromStdString(qem::testing::TempPath(shotName)));
    return shown;
  }

  // The installation's connector and its job server, registered by the job server itself.
  void InstallConnector() {
    fs::copy_file(Stage() + "/qemCnn.so", m_dir + "qemCnn.so", fs::copy_options::overwrite_existing);
    const HMODULE jobServer = LoadLibraryA((m_dir + "qemJob.so").c_str());
    ASSERT_NE(jobServer, nullptr);
    const auto registerServer =
        reinterpret_cast<HRESULT (*)()>(GetProcAddress(jobServer, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
  }

  // The running processes of the program: id, parent and command line, for a failure's message.
  std::string Describe(const char* program) {
    std::string text;
    for (DWORD pid : ImagesAt(m_dir + program)) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string skip, state, parent;
      stat >> skip >> skip >> state >> parent;
      std::string line = qem::testing::ReadFileOrEmpty("/proc/" + std::to_string(pid) + "/cmdline");
      for (char& c : line)
        if (c == '\0') c = ' ';
      text += std::to_string(pid) + " (parent " + parent + "): " + line + "; ";
    }
    return text;
  }

  std::string m_dir;
};

TEST_F(StarterRoad, TheAutostartEntryBringsUpTrayHostAndTheKernelIcon) {
  const DWORD starter = StartAsAtLogOn();
  ASSERT_TRUE(ServersUp(30000)) << "qemSEMx " << ImagesAt(m_dir + "qemSEMx").size()
                                << ", qemTray " << ImagesAt(m_dir + "qemTray").size();
  EXPECT_TRUE(IconShows(30000, "autostart.png"));
  const DWORD host = ImagesAt(m_dir + "qemSEMx").front();
  const DWORD tray = ImagesAt(m_dir + "qemTray").front();
  // The next start must find the host serving: it offers its class once the kernel's start-up
  // (its information note included) is over, as the platform's class socket shows.
  ASSERT_TRUE(WaitFor([] { return fs::exists(HostClassSocket()); }, 30000));

  // Both run: the next start only makes and releases the host object, and ends the older
  // starter.
  const DWORD second = StartAsAtLogOn();
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(starter); }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(ImagesAt(m_dir + "qemSEMx"), std::vector<DWORD>{host}) << Describe("qemSEMx");
  EXPECT_EQ(ImagesAt(m_dir + "qemTray"), std::vector<DWORD>{tray});
  EXPECT_FALSE(platform::ProcessHasEnded(second));

  // A killed tray: the next start ends the host left over and starts both afresh.
  kill(static_cast<pid_t>(tray), SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(tray); }, 5000));
  const DWORD third = StartAsAtLogOn();
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(host); }, 15000)) << Describe("qemSEMx");
  ASSERT_TRUE(ServersUp(30000));
  EXPECT_NE(ImagesAt(m_dir + "qemSEMx").front(), host);
  EXPECT_NE(ImagesAt(m_dir + "qemTray").front(), tray);
  EXPECT_TRUE(IconShows(30000, "restarted.png"));
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(second); }, 10000));
  EXPECT_FALSE(platform::ProcessHasEnded(third));
  ASSERT_TRUE(WaitFor([] { return fs::exists(HostClassSocket()); }, 30000));

  // The tray's options command: the kernel shows its sheet (OK by the script), whose algorithm
  // page writes the digest back as SHA-1.
  HWND kernel = FindWindowA("qemSEMk_wclassVarentek Quillbox 2.8", nullptr);
  ASSERT_NE(kernel, nullptr);
  PostMessageA(kernel, WM_COMMAND, 0x1700, 0);
  EXPECT_TRUE(WaitFor([] { return StoredDigest() == 1212; }, 15000)) << StoredDigest();

  // The session ends: the starter passes it on, host and tray end on their own.
  const DWORD newHost = ImagesAt(m_dir + "qemSEMx").front();
  const DWORD newTray = ImagesAt(m_dir + "qemTray").front();
  EXPECT_TRUE(platform::DeliverSessionEnd(5000));
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(newHost); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(newTray); }, 20000));
}

// The soft-certificate configurator's restart: the kernel's exit job through the installation's
// connector ends host and tray, the installation's starter without arguments brings them back,
// and the kernel's icon shows again.
TEST_F(StarterRoad, TheConfiguratorsRestartBringsTheKernelIconBack) {
  ASSERT_NO_FATAL_FAILURE(InstallConnector());

  StartAsAtLogOn();
  ASSERT_TRUE(ServersUp(30000));
  ASSERT_TRUE(IconShows(30000, "before_restart.png"));
  ASSERT_TRUE(WaitFor([] { return fs::exists(HostClassSocket()); }, 30000));
  const DWORD host = ImagesAt(m_dir + "qemSEMx").front();
  const DWORD tray = ImagesAt(m_dir + "qemTray").front();

  // As the configurator does it: its own thread ends the environment, then the starter.
  int ended = 0;
  std::thread([&] { ended = kavr::terminateEnvironment(m_dir + "qemCnn.so", nullptr); }).join();
  EXPECT_TRUE(CqemSucceeded(ended)) << std::hex << ended;
  ASSERT_TRUE(kavr::restartEnvironment());

  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(host); }, 20000)) << Describe("qemSEMx");
  EXPECT_TRUE(WaitFor([&] {
    return ImagesAt(m_dir + "qemSEMx").size() == 1 && ImagesAt(m_dir + "qemSEMx").front() != host;
  }, 30000)) << Describe("qemSEMx");
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(tray); }, 20000)) << Describe("qemTray");
  EXPECT_TRUE(ServersUp(30000)) << Describe("qemSEMx") << Describe("qemTray");
  EXPECT_TRUE(IconShows(30000, "after_restart.png"));
}

// The kernel's exit job ends the environment: the starter that brought it up is told by the
// kernel (their window classes agree) and ends too, so no process of the installation is left.
TEST_F(StarterRoad, TheExitJobLeavesNoProcessOfTheEnvironmentTheStarterIncluded) {
  ASSERT_NO_FATAL_FAILURE(InstallConnector());
  // The starter's pause before it ends the leftovers, so that the others end by themselves.
  setenv("QEM_STARTER_EXIT_PAUSE_MS", "6000", 1);
  const DWORD starter = StartAsAtLogOn();
  ASSERT_TRUE(ServersUp(30000));
  ASSERT_TRUE(WaitFor([] { return fs::exists(HostClassSocket()); }, 30000));
  const DWORD host = ImagesAt(m_dir + "qemSEMx").front();

  int ended = 0;
  std::thread([&] { ended = kavr::terminateEnvironment(m_dir + "qemCnn.so", nullptr); }).join();
  EXPECT_TRUE(CqemSucceeded(ended)) << std::hex << ended;
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(host); }, 5000))
      << "the kernel host did not end by itself: " << Describe("qemSEMx");
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(starter); }, 20000))
      << "the starter runs on after the exit: " << Describe("qemSEMr");
  for (const char* program : {"qemSEMr", "qemSEMx", "qemTray", "qemCFGo", "qemView"})
    EXPECT_TRUE(WaitFor([&] { return ImagesAt(m_dir + program).empty(); }, 20000))
        << program << " left: " << Describe(program);
}

// The staged viewer beside the starter: a PDF the port monitor listed opens in it as a temporary
// copy (its own "-temp" argument) and shows its page.
TEST_F(StarterRoad, APrintedPdfOpensInTheStagedViewerAsATemporaryCopy) {
  if (!OnPath("gs")) GTEST_SKIP() << "gs is not installed (scripts/bootstrap installs it)";
  for (const char* file : {"qemView", "deuView.so", "engView.so", "qemHelp.so", "PdfSecureAPI.so"})
    fs::copy_file(Stage() + "/" + file, m_dir + file, fs::copy_options::overwrite_existing);
  const std::string port = std::string(std::getenv("QEM_TEST_TMP")) + "/port0";
  fs::create_directories(port);
  char portKey[160];
  std::snprintf(portKey, sizeof portKey, qem::starter::kPortKeyFormat, 0);
  SetString(HKEY_LOCAL_MACHINE, portKey, qem::starter::kPortFolderValue, port);
  // Option 1 off: "-a" then brings up no servers, only the starter and its print handler.
  SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\Options\\0x00000001", "Value", 0);
  const std::string printed = port + "/printed page.pdf";
  ASSERT_EQ(qem::testing::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                                      "-o", printed, "-c",
                                      "/Helvetica-Bold findfont 120 scalefont setfont 60 600 "
                                      "moveto (PRINT) show showpage"})
                .exitCode, 0);

  StartAsAtLogOn();
  ASSERT_TRUE(WaitFor([] {
    return FindWindowA(qem::starter::kWindowClass, nullptr) != nullptr;
  }, 10000));
  // Past the first poll, whose clean-up takes what is listed without opening it.
  WaitFor([] { return false; }, 1500);
  std::ofstream(port + "/FileList.txt", std::ios::binary) << printed << "\r\n";

  ASSERT_TRUE(WaitFor([&] { return ImagesAt(m_dir + "qemView").size() == 1; }, 5000));
  const DWORD viewer = ImagesAt(m_dir + "qemView").front();
  std::string line =
      qem::testing::ReadFileOrEmpty("/proc/" + std::to_string(viewer) + "/cmdline");
  EXPECT_EQ(line, m_dir + "qemView" + '\0' + "-temp" + '\0' + printed + '\0');
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(port + "/FileList.txt"), "");
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = FindWindowA("qemCtlFrame", nullptr)) != nullptr; },
                      20000));
  EXPECT_TRUE(WaitFor([] {
    return qem::testing::RunCommand({"xdotool", "search", "--onlyvisible", "--name",
                                     "Varentek Quillbox Viewer"})
               .exitCode == 0;
  }, 10000));
  // The page shows: the printed word's dark pixels right of the thumbnails.
  const std::string shot = qem::testing::TempPath("viewer.png");
  auto darkPixels = [&] {
    TheDesktop().session->Screenshot(shot);
    const QImage image(QString::fromStdString(shot));
    int dark = 0;
    for (int y = 70; y < std::min(image.height(), kPanelTop); ++y)  // below the toolbar
      for (int x = kWidth / 3; x < std::min(image.width(), kWidth); ++x)
        dark += qGray(image.pixel(x, y)) < 64;
    return dark;
  };
  EXPECT_TRUE(WaitFor([&] { return darkPixels() > 3000; }, 10000)) << shot;
  EXPECT_TRUE(fs::exists(printed)) << "kept while shown";

  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return platform::ProcessHasEnded(viewer); }, 10000));
  EXPECT_FALSE(fs::exists(printed)) << "a temporary copy goes with the viewer";
}

}  // namespace
