// The end of the environment as kavr_terminate and kavr_dazaduvo run it (terminateEnvironment,
// in a process of its own that loads the staged connector), while the kernel's about box is
// open over the staged road on a private Xvfb: the routine's answer is no success, within its
// time, the user's text says the environment runs on and why, and the kernel does run on. (A new
// caller does not reach the host's class while the box is open: 0xE100FFF2; the road's own
// caller, already connected, gets the kernel's busy answer, kernel/tests.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "connector/tests/staged_road.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "tender/tools/kavr/terminate_environment.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

constexpr UINT kCommandAbout = 0x1900;
constexpr char kChildStatusFile[] = "KAVR_BUSY_STATUS_FILE";

// The other process's side: the routine over the staged connector, its status into the file.
TEST(KavrBusyKernelChild, EndsTheEnvironmentAndWritesTheStatus) {
  const char* file = std::getenv(kChildStatusFile);
  if (!file) GTEST_SKIP() << "run by KavrBusyKernelRoad only";
  const int status =
      kavr::terminateEnvironment(std::string(std::getenv("QEM_STAGE_DIR")) + "/qemCnn.so", nullptr);
  std::ofstream(file) << static_cast<unsigned>(status);
}

TEST(KavrBusyKernelRoad, WithTheAboutBoxOpenTheEndSaysTheEnvironmentRunsOn) {
  if (std::getenv(kChildStatusFile)) GTEST_SKIP() << "the child's run";
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  qem::testing::StagedRoad road(std::getenv("QEM_STAGE_DIR"),
                                (qem::testing::TestTempDir() / "busy-road").string(), {}, {},
                                "[]\ndelay=600000\n");
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  HWND kernel = FindWindowA("qemSEMk_wclassVarentek Quillbox 2.8", nullptr);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(PostMessageA(kernel, WM_COMMAND, kCommandAbout, 0));
  const unsigned long about = session.WaitForWindow("^Varentek Quillbox");
  ASSERT_NE(about, 0u) << "the about box was not shown";

  const std::string statusFile = qem::testing::TempPath("busy-status.txt");
  platform::SpawnOptions options;
  options.environment = {std::string(kChildStatusFile) + "=" + statusFile};
  char self[4096] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  HANDLE child = platform::SpawnProcess(
      {self, "--gtest_filter=KavrBusyKernelChild.EndsTheEnvironmentAndWritesTheStatus"}, options);
  ASSERT_NE(child, nullptr);
  // Bounded: the routine answers while the box stays open.
  EXPECT_EQ(WaitForSingleObject(child, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(child);
  const std::string status = qem::testing::ReadFileOrEmpty(statusFile);
  ASSERT_FALSE(status.empty());
  const auto code = static_cast<DWORD>(std::stoul(status));
  EXPECT_TRUE(code == 0xE100F004u || code == 0xE100FFF2u) << std::hex << code;
  EXPECT_FALSE(platform::FindSessionProcesses("qemSEMx.exe").empty()) << "the kernel runs on";
  const std::string told = kavr::terminationProblem(static_cast<int>(code));
  EXPECT_NE(told.find("Fenster von Varentek"), std::string::npos) << told;
  EXPECT_NE(told.find("nicht beendet"), std::string::npos) << told;

  session.CloseWindow(about);
  for (int i = 0; i < 200 && !session.WindowName(about).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(road.Shutdown()) << "without the box the end goes through";
}

}  // namespace
