// Ending the suite's programs: exact names in the installation folder, other users spared with
// bit 31, the tool's own name last, and a started program killed at the run limit.
#include "tools/setupclean/process_killer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/time.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/setupclean_ids.h"
#include "tools/setupclean/tests/kavr_fixture.h"

namespace {

using namespace setupclean::testing;

class ProcessKillerTest : public ::testing::Test {
 protected:
  void SetUp() override { m_folder = FreshFolder("install"); }
  std::string Copy(const std::string& name, const std::string& folder = {}) {
    return CopyProgram(QEM_SLEEPER_PATH, folder.empty() ? m_folder : folder, name);
  }
  std::string m_folder;
};

TEST_F(ProcessKillerTest, ByNameEndsOnlyThatProgramOfTheInstallation) {
  const std::string elsewhere = FreshFolder("elsewhere");
  struct Case {
    const char* name;
    std::string program;
    bool ended;
  };
  const Case kCases[] = {
      {"the name as written", Copy("qemCFGO"), true},
      {"other capitals", Copy("qemcfgo"), false},
      {"a longer name ending in it", Copy("xqemCFGO"), false},
      {"the same name elsewhere", Copy("qemCFGO", elsewhere), false},
  };
  std::vector<std::unique_ptr<RunningCopy>> running;
  for (const auto& c : kCases) running.push_back(std::make_unique<RunningCopy>(c.program));
  setupclean::KillProcessesByName(m_folder, "qemCFGO.exe");
  for (std::size_t i = 0; i < running.size(); ++i)
    EXPECT_EQ(running[i]->Running(), !kCases[i].ended) << kCases[i].name;
  // No installation folder, nothing ended.
  setupclean::KillProcessesByName("", "qemcfgo.exe");
  EXPECT_TRUE(running[1]->Running());
}

TEST_F(ProcessKillerTest, SuiteProcessesEndOneByOneAndBit31SparesOtherUsers) {
  const bool otherUser = CanActAsOtherUser();
  if (otherUser) OpenTestFoldersToOthers();
  const std::string semx = Copy("qemSEMx");
  const std::string tray = Copy("qemTray");
  std::vector<std::unique_ptr<RunningCopy>> mine;
  for (int i = 0; i < 3; ++i) mine.push_back(std::make_unique<RunningCopy>(semx));
  mine.push_back(
      std::make_unique<RunningCopy>(tray, std::vector<std::string>{"stubborn"}));  // needs SIGKILL
  std::unique_ptr<RunningCopy> others;
  if (otherUser)
    others = std::make_unique<RunningCopy>(tray, std::vector<std::string>{}, kOtherUid);

  setupclean::CqemKillSuiteProcesses(m_folder, setupclean::kKillCurrentUserOnly);
  for (const auto& copy : mine) EXPECT_FALSE(copy->Running());
  if (!otherUser) GTEST_SKIP() << "needs root and setpriv for the other user's copy";
  EXPECT_TRUE(others->Running()) << "bit 31 keeps to the caller's processes";
  setupclean::CqemKillSuiteProcesses(m_folder, 0);
  EXPECT_FALSE(others->Running());
}

TEST_F(ProcessKillerTest, TheToolsOwnNameComesLastAndTheToolNeverEndsItself) {
  if (!CanActAsOtherUser())
    GTEST_SKIP() << "needs root: a second instance of the tool waits in its dialog";
  // The tool installed as qemRegCert (a name of the list, not its last): another instance of it
  // (waiting in its dialog, offscreen) is ended after every other program of the list.
  const std::string tool =
      CopyProgram(std::string(std::getenv("QEM_STAGE_DIR")) + "/KAVR", m_folder, "qemRegCert");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LD_LIBRARY_PATH", std::getenv("QEM_STAGE_DIR"), 1);
  RunningCopy waiting(tool);
  unsetenv("LD_LIBRARY_PATH");
  RunningCopy semr(Copy("qemSEMr"));
  RunningCopy certs64(Copy("qemRegCert64"));
  RunningCopy outside(Copy("qemRegCert", FreshFolder("other")));  // not the installation's: stays
  ASSERT_TRUE(waiting.Running()) << "the tool waits in its dialog";
  const RunResult run = RunProgram(tool, {"-admin", "-verbose", "-sxkill"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(semr.Running());
  EXPECT_FALSE(certs64.Running());
  EXPECT_FALSE(waiting.Running());
  EXPECT_TRUE(outside.Running());
  const std::string lastKill = "Try Kill: " + std::to_string(waiting.pid()) + " qemRegCert.exe";
  ASSERT_NE(run.output.find(lastKill), std::string::npos) << run.output;
  EXPECT_EQ(run.output.rfind("Try Kill: "), run.output.find(lastKill)) << run.output;
  EXPECT_LT(run.output.find("Lookup Kill: qemRegCert64.exe"), run.output.find(lastKill))
      << run.output;
  EXPECT_EQ(run.output.find("Try Kill: " + std::to_string(semr.pid())),
            run.output.find("Try Kill: "))
      << run.output;
}

TEST_F(ProcessKillerTest, AHangingProgramIsKilledAtTheLimit) {
  const std::string hanging = Copy("hanging");
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(setupclean::RunCommandAndWait("\"" + hanging + "\" stubborn", 600).has_value());
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_GE(took, 600u);
  EXPECT_LT(took, 600u + setupclean::kTerminateGraceMs + 2000u);
  EXPECT_EQ(setupclean::RunCommandAndWait("\"" + hanging + "\" exit 7"), 7u);
  EXPECT_FALSE(setupclean::RunCommandAndWait("\"" + m_folder + "/missing\"").has_value());
}

}  // namespace
