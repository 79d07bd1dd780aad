// Log-on through the starter against starting the tray and the kernel host by hand: from the
// start until the kernel's icon shows in the tray panel of a private Xvfb, each road in a fresh
// private installation of the staged programs (ends with 1 above 1.5x).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare_report.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/desktop/panel_icon.h"
#include "testing/desktop/x_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::string g_dir;  // the private installation, with its separator

void SetString(const std::string& key, const char* value, const std::string& data) {
  HKEY handle = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle) != ERROR_SUCCESS) return;
  RegSetValueExA(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(handle);
}

void SetDword(const std::string& key, const char* value, DWORD data) {
  HKEY handle = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle) != ERROR_SUCCESS) return;
  RegSetValueExA(handle, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(handle);
}

// The staged programs in a private root, registered there; option 1 on so "-a" starts them.
bool Install() {
  char folder[] = "/tmp/qem-starter-bench-XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string base = folder;
  for (const char* sub : {"root", "config", "runtime", "installation"})
    fs::create_directories(base + "/" + sub);
  fs::permissions(base + "/runtime", fs::perms::owner_all);
  setenv("QEM_ROOT", (base + "/root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
  setenv("LD_LIBRARY_PATH", QEM_STAGE, 1);
  setenv("QEM_STARTER_EXIT_PAUSE_MS", "0", 1);
  setenv("QEM_KERNEL_PAUSE_MS", "500", 1);
  g_dir = base + "/installation/";
  for (const char* file : {"qemSEMr", "qemSEMx", "qemTray", "qemCFGo", "qemSEMk.so", "deuSEMk.so",
                           "qemTrayLib.so", "qemDsgn.so"})
    fs::copy_file(std::string(QEM_STAGE) + "/" + file, g_dir + file);
  fs::copy_file(QEM_JOBSERVER_PATH, g_dir + "qemJob.so");
  for (const char* server : {"qemSEMx", "qemTray", "qemCFGo"})
    if (qem::testing::RunCommand({g_dir + server, "-RegServer"}).exitCode != 0) return false;
  platform::RegistryReset();
  SetString("SOFTWARE\\Quillbox", "InstallDir", g_dir);
  SetDword("SOFTWARE\\Quillbox\\Options\\0x00000001", "Type", 11);
  SetDword("SOFTWARE\\Quillbox\\Options\\0x00000001", "Value", 1);
  return true;
}

bool IconShows() {
  const QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, 0, kHeight - qem::testing::XSession::kTrayHeight,
                                       kWidth, qem::testing::XSession::kTrayHeight)
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
  return qem::testing::PanelShowsIcon(
      shot, QString::fromUtf8((std::string(QEM_SOURCE_DIR) + "/platform/suite/design/icons/110.xpm").c_str()));
}

bool WaitForIcon(int ms) {
  const auto start = Clock::now();
  while (!IconShows()) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Ends every process of the installation and waits until the icon is gone.
void EndAll() {
  for (const auto& image : platform::ListProcessImages())
    if (image.path.rfind(g_dir, 0) == 0) platform::EndProcess(image.processId, 2000);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {}
  const auto start = Clock::now();
  while (IconShows() && Clock::now() - start < std::chrono::seconds(10)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

HANDLE Start(std::vector<std::string> argv) {
  HANDLE process = platform::SpawnProcess(argv, {});
  return process;
}

void BM_AutostartToIcon(benchmark::State& state) {
  for (auto _ : state) {
    HANDLE starter = Start({g_dir + "qemSEMr", "-a"});
    const bool shown = WaitForIcon(60000);
    state.PauseTiming();
    if (starter) CloseHandle(starter);
    EndAll();
    state.ResumeTiming();
    if (!shown) state.SkipWithError("no kernel icon after the autostart");
  }
}
BENCHMARK(BM_AutostartToIcon)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrayAndHostByHand(benchmark::State& state) {
  for (auto _ : state) {
    HANDLE tray = Start({g_dir + "qemTray"});
    HANDLE host = Start({g_dir + "qemSEMx"});
    const bool shown = WaitForIcon(60000);
    state.PauseTiming();
    for (HANDLE process : {tray, host})
      if (process) CloseHandle(process);
    EndAll();
    state.ResumeTiming();
    if (!shown) state.SkipWithError("no kernel icon from the programs started by hand");
  }
}
BENCHMARK(BM_TrayAndHostByHand)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

QEM_BENCH_COMPARE("BM_AutostartToIcon", "BM_TrayAndHostByHand", "limit 1.5");

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (!Install()) {
    std::fprintf(stderr, "the private installation could not be made\n");
    return 1;
  }
  qem::testing::XSession session(kWidth, kHeight);
  session.StartTray();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int qtArgc = 1;
  char name[] = "starter_autostart_bench";
  char* qtArgv[] = {name, nullptr};
  QGuiApplication application(qtArgc, qtArgv);
  unsetenv("QT_QPA_PLATFORM");
  benchmark::Initialize(&argc, argv);
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  qem::bench::PrintComparisons(reporter);
  const auto ours = reporter.Seconds("BM_AutostartToIcon");
  const auto peer = reporter.Seconds("BM_TrayAndHostByHand");
  std::error_code ignored;
  fs::remove_all(fs::path(g_dir).parent_path(), ignored);
  return ours.wall > 0 && peer.wall > 0 && ours.wall / peer.wall > 1.5 ? 1 : 0;
}
