// The end of the environment as kavr_terminate and kavr_dazaduvo run it (terminateEnvironment,
// in a process of its own that loads the staged connector and so calls in as a new caller),
// while one of the kernel's dialogs is open over the staged road on a private Xvfb: the
// routine gets the kernel's busy answer, the user's text says the environment runs on and why,
// and the kernel does run on; once the dialogs are closed the end goes through. While a job's
// dialog is open (another caller's job, its modal loop inside that caller's call), the new
// caller is served too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/staged_road.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "tender/libs/card/connector_bridge.h"
#include "tender/tools/kavr/terminate_environment.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

constexpr char kChildStatusFile[] = "KAVR_BUSY_STATUS_FILE";
constexpr char kChildJobStatusFile[] = "KAVR_BUSY_JOB_STATUS_FILE";
// The road's session as the child takes it over: every test program starts in a session of its
// own (the test main sets these), so the child is handed the road's under names of its own.
constexpr const char* kSessionVariables[] = {"QEM_ROOT", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                                             "XDG_DATA_HOME"};
constexpr char kHandedPrefix[] = "KAVR_BUSY_ROAD_";

void TakeTheRoadsSession() {
  for (const char* name : kSessionVariables) {
    const char* handed = std::getenv((std::string(kHandedPrefix) + name).c_str());
    ASSERT_NE(handed, nullptr) << name;
    setenv(name, handed, 1);
  }
}

std::string StagedConnector() { return std::string(std::getenv("QEM_STAGE_DIR")) + "/qemCnn.so"; }

// The other process's side: the road's session, the routine over the staged connector, its
// status into the file.
TEST(KavrBusyKernelChild, EndsTheEnvironmentAndWritesTheStatus) {
  const char* file = std::getenv(kChildStatusFile);
  if (!file) GTEST_SKIP() << "run by KavrBusyKernelRoad only";
  TakeTheRoadsSession();
  const int status = kavr::terminateEnvironment(StagedConnector(), nullptr);
  std::ofstream(file) << static_cast<unsigned>(status);
}

// Another caller's job that shows a dialog and waits for its user: the certificate viewer.
TEST(KavrBusyKernelChild, ShowsACertificateAndWritesTheStatus) {
  const char* file = std::getenv(kChildJobStatusFile);
  if (!file) GTEST_SKIP() << "run by KavrBusyKernelRoad only";
  TakeTheRoadsSession();
  pelmo::card::ConnectorBridge bridge;
  std::int32_t status = bridge.load(StagedConnector());
  if (CqemSucceeded(status)) status = bridge.setJob(static_cast<std::int32_t>(QEMJOB_JOB_SHOWCERT), 0);
  if (CqemSucceeded(status)) {
    const std::string certificate = qem::testing::PkiFile(qem::testing::kIntermediateCertDer);
    status = bridge.setText(QEMJOB_NP_INPUTFILENAME, certificate.c_str());
    if (CqemSucceeded(status)) status = bridge.doJob(0);
    (void)bridge.closeJob(0);
  }
  (void)bridge.release();
  std::ofstream(file) << static_cast<unsigned>(status);
}

HANDLE StartChild(const char* test, const std::string& statusVariable, const std::string& statusFile) {
  platform::SpawnOptions options;
  options.environment = {statusVariable + "=" + statusFile};
  for (const char* variable : kSessionVariables)
    options.environment.push_back(std::string(kHandedPrefix) + variable + "=" +
                                  std::getenv(variable));
  char self[4096] = {};
  EXPECT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  HANDLE child = platform::SpawnProcess({self, std::string("--gtest_filter=") + test}, options);
  EXPECT_NE(child, nullptr) << test;
  return child;
}

// The child's status once it has ended (bounded); nullopt when it wrote none.
std::optional<DWORD> StatusOfChild(HANDLE child, const std::string& statusFile) {
  if (!child) return std::nullopt;
  EXPECT_EQ(WaitForSingleObject(child, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(child);
  const std::string status = qem::testing::ReadFileOrEmpty(statusFile);
  if (status.empty()) return std::nullopt;
  return static_cast<DWORD>(std::stoul(status));
}

// Runs the routine in a child and answers its status (0 when it wrote none): the routine
// answers while a dialog stays open.
DWORD EndTheEnvironmentFromANewCaller(const std::string& name) {
  const std::string statusFile = qem::testing::TempPath(name + "-status.txt");
  return StatusOfChild(
             StartChild("KavrBusyKernelChild.EndsTheEnvironmentAndWritesTheStatus",
                        kChildStatusFile, statusFile),
             statusFile)
      .value_or(0);
}

bool KernelHostRuns() { return !platform::FindSessionProcesses("qemSEMx.exe").empty(); }

struct OpenDialog {
  const char* name;
  UINT command;                       // the kernel window's command that opens it
  const char* script;                 // the dialog script's steps before the road's own
  std::vector<const char*> windows;   // the windows it shows, in order, by name
};

// The kernel's dialogs a user may have open: the about box, the settings sheet, and the sheet's
// "Grundeinstellung" question (a message box over the sheet). Each waits for its user.
const OpenDialog kOpenDialogs[] = {
    {"about-box", 0x1900, "[]\ndelay=600000\n", {"^Varentek Quillbox"}},
    {"settings-sheet", 0x1700, "[]\ndelay=600000\n", {"^Varentek Quillbox - Optionen$"}},
    {"reset-question", 0x1700, "[]\nbutton=\"558\"\n[]\ndelay=600000\n",
     {"^Varentek Quillbox - Optionen$", "^Varentek Quillbox$"}},
};

// The script file the road named: a host reads it from its first step when it starts, so each
// case writes its own before it starts the host, then the road's answers to everything else.
void WriteDialogScript(const std::string& steps) {
  std::ofstream out(std::getenv("QEM_DIALOG_SCRIPT"), std::ios::trunc);
  out << steps;
  for (int i = 0; i < 64; ++i) out << "[*]\nbutton=IDOK\n";
}

bool WaitForTheKernelHostsEnd() {
  for (int i = 0; i < 600 && KernelHostRuns(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !KernelHostRuns();
}

// One road for every case (a process keeps the window table of the first session it used): each
// case starts a kernel host with a job of the road, and the new caller's end, once the dialog is
// closed, ends it again.
TEST(KavrBusyKernelRoad, WithAKernelDialogOpenANewCallersEndSaysBusyAndAfterItTheEndGoesThrough) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  qem::testing::StagedRoad road(std::getenv("QEM_STAGE_DIR"),
                                (qem::testing::TestTempDir() / "busy-road").string());
  for (const OpenDialog& dialog : kOpenDialogs) {
    SCOPED_TRACE(dialog.name);
    WriteDialogScript(dialog.script);
    ASSERT_FALSE(road.SoftTokenContainer().empty());
    HWND kernel = FindWindowA("qemSEMk_wclassVarentek Quillbox 2.8", nullptr);
    ASSERT_NE(kernel, nullptr);
    ASSERT_TRUE(PostMessageA(kernel, WM_COMMAND, dialog.command, 0));
    std::vector<unsigned long> shown;
    for (const char* window : dialog.windows) {
      shown.push_back(session.WaitForWindow(window));
      ASSERT_NE(shown.back(), 0u) << window << " was not shown";
    }

    const DWORD busy = EndTheEnvironmentFromANewCaller(std::string(dialog.name) + "-open");
    EXPECT_EQ(busy, QEM_E_KERNEL_BUSY) << std::hex << busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(KernelHostRuns()) << "the kernel ended although the job said busy";
    for (unsigned long window : shown) EXPECT_NE(session.WindowName(window), "") << "closed";
    const std::string told = kavr::terminationProblem(static_cast<int>(busy));
    EXPECT_NE(told.find("ein Fenster von Varentek ist noch ge\xC3\xB6" "ffnet"), std::string::npos)
        << told;

    // The innermost first, as a person closes them.
    for (auto window = shown.rbegin(); window != shown.rend(); ++window) {
      session.CloseWindow(*window);
      for (int i = 0; i < 200 && !session.WindowName(*window).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_EQ(session.WindowName(*window), "") << "the dialog did not close";
    }
    const DWORD ended = EndTheEnvironmentFromANewCaller(std::string(dialog.name) + "-closed");
    EXPECT_EQ(ended, static_cast<DWORD>(QEM_S_OK)) << std::hex << ended;
    EXPECT_TRUE(WaitForTheKernelHostsEnd()) << "without a dialog the end ends the kernel host";
  }
}

// The exit while another caller's job shows its dialog: the new caller is served, and the
// answer is sound either way (ended, or busy while the kernel runs on); the job's caller gets
// its answer too.
TEST(KavrBusyKernelRoad, WhileAJobsDialogIsOpenANewCallersEndIsServed) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  qem::testing::StagedRoad road(std::getenv("QEM_STAGE_DIR"),
                                (qem::testing::TestTempDir() / "job-dialog-road").string());
  WriteDialogScript("[]\ndelay=600000\n");
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  const std::string jobStatusFile = qem::testing::TempPath("job-dialog-status.txt");
  HANDLE job = StartChild("KavrBusyKernelChild.ShowsACertificateAndWritesTheStatus",
                          kChildJobStatusFile, jobStatusFile);
  ASSERT_NE(job, nullptr);
  const unsigned long viewer = session.WaitForWindow("^Zertifikat");
  EXPECT_NE(viewer, 0u) << "the certificate viewer was not shown";

  const DWORD code = EndTheEnvironmentFromANewCaller("job-dialog");
  if (code == QEM_E_KERNEL_BUSY) {
    EXPECT_TRUE(KernelHostRuns());
    session.CloseWindow(viewer);
  } else {
    EXPECT_EQ(code, static_cast<DWORD>(QEM_S_OK)) << std::hex << code;
    EXPECT_TRUE(WaitForTheKernelHostsEnd()) << "the end said success while the kernel runs on";
  }
  EXPECT_TRUE(StatusOfChild(job, jobStatusFile).has_value()) << "the job's caller got no answer";
}

}  // namespace
