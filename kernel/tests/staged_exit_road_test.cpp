// The kernel's exit job over the staged road while one of the kernel's dialogs is open: the
// kernel host's servers run on a private Xvfb, so the dialog is a window a person could see and
// close. While it is open the job answers that the kernel is busy and everything runs on; once
// it is closed the same job ends the kernel host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "connector/tests/staged_road.h"
#include "core/base/result_codes.h"
#include "platform/os/process.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

constexpr DWORD kJobExit = 0x100F;
constexpr UINT kCommandAbout = 0x1900;
constexpr char kKernelWindowClass[] = "qemSEMk_wclassVarentek Quillbox 2.8";

bool KernelHostRuns() { return !platform::FindSessionProcesses("qemSEMx.exe").empty(); }

TEST(KernelExitRoad, WhileTheAboutBoxIsOpenTheExitSaysBusyAndAfterItTheKernelEnds) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The about box waits for its user (the test closes it as a window manager would).
  qem::testing::StagedRoad road(std::getenv("QEM_STAGE_DIR"),
                                (qem::testing::TestTempDir() / "exit-road").string(), {}, {},
                                "[]\ndelay=600000\n");
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  HWND kernel = FindWindowA(kKernelWindowClass, nullptr);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(PostMessageA(kernel, WM_COMMAND, kCommandAbout, 0));
  const unsigned long about = session.WaitForWindow("^Varentek Quillbox");
  ASSERT_NE(about, 0u) << "the about box was not shown";

  EXPECT_EQ(road.Run(kJobExit, {}), QEM_E_KERNEL_BUSY);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(KernelHostRuns()) << "the kernel ended although the job said busy";
  EXPECT_NE(session.WindowName(about), "") << "the about box is still there";

  session.CloseWindow(about);
  for (int i = 0; i < 200 && !session.WindowName(about).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(road.Shutdown()) << "the exit job without a dialog open ends every server";
  EXPECT_FALSE(KernelHostRuns());
}

}  // namespace
