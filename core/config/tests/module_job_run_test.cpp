// CqemModuleJobRun against the module that notes every call: the road's order, its stop after a
// failure and the close on every path.
#include "core/config/module_job_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/module.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Holds the loaded module as a member, so it outlives the job runs, which are locals of the test
// bodies and close their jobs through it when they are destroyed.
class ModuleJobRunRoad : public testing::Test {
 protected:
  void SetUp() override {
    m_log = qem::testing::TestTempDir() / "module_job_run_calls.log";
    fs::remove(m_log);
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    ASSERT_EQ(m_module.Load((std::string(QEM_CONFIG_FIXTURES) + "/qemtestjobs.so").c_str()),
              QEM_S_OK);
  }
  void TearDown() override { unsetenv("QEM_FIXTURE_LOG"); }

  // Reads the log and removes it, so each look covers only the calls since the one before.
  std::string RunCalls() {
    std::string calls = qem::testing::ReadFileOrEmpty(m_log);
    fs::remove(m_log);
    return calls;
  }

  CqemModule m_module;
  fs::path m_log;
};

TEST_F(ModuleJobRunRoad, OpensSendsRunsReadsAndClosesWhenItGoes) {
  // Both are declared outside the block so that they can be checked after the run has closed its
  // job; the answer owns its value and does not depend on the open job.
  DWORD read = 0;
  platform::OwnedVariant answer;
  {
    CqemModuleJobRun run(m_module, 0x2021u);
    EXPECT_TRUE(run.Succeeded());
    EXPECT_NE(run.Handle(), 0);
    // The log prints the value in decimal: 0x1234 is 4660.
    run.SetUi4(0x80001020u, 0x1234u);
    run.SetI4(0x80000400u, -2);
    run.SetText(0x80000080u, CqemString("http://responder.test/"));
    run.Run(0);
    // The stored result of DoJob (0x21000000 plus the items), not its status.
    EXPECT_EQ(run.Result(), 0x21000003u);
    // Get returns its own status and fills the variant. The fixture hands back the -2 set above
    // under the same item number.
    read = run.Get(0x80000400u, 1, answer);
  }
  EXPECT_TRUE(CqemSucceeded(read));
  EXPECT_EQ(answer->vt, VT_I4);
  EXPECT_EQ(answer->lVal, -2);
  // The CloseJob line comes from the run's destructor, so the log is read only after the block has
  // ended.
  EXPECT_EQ(RunCalls(),
            "qemtestjobs SetJob 0x2021 flags 0x0\n"
            "qemtestjobs SetData 0x80001020 flags 0x0 ui4 4660\n"
            "qemtestjobs SetData 0x80000400 flags 0x0 i4 -2\n"
            "qemtestjobs SetData 0x80000080 flags 0x0 bstr http://responder.test/\n"
            "qemtestjobs DoJob flags 0x0 empty\n"
            "qemtestjobs GetData 0x80000400 flags 0x1\n"
            "qemtestjobs CloseJob flags 0x0\n");
}

// After the first refusal the run keeps that error as its result, and the later SetI4 and Run
// return without calling the module: the log goes straight from the refused SetData to CloseJob.
TEST_F(ModuleJobRunRoad, AFailureStopsTheRoadAndTheJobIsStillClosed) {
  {
    CqemModuleJobRun run(m_module, 0x2021u);
    run.SetI4(0x7FFF0001u, 1);  // the fixture refuses this item
    run.SetI4(0x80000400u, 4);
    run.Run(0);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.Result(), QEM_E_INVALID_PARAMETER);
  }
  EXPECT_EQ(RunCalls(),
            "qemtestjobs SetJob 0x2021 flags 0x0\n"
            "qemtestjobs SetData 0x7FFF0001 flags 0x0 i4 1\n"
            "qemtestjobs CloseJob flags 0x0\n");

  {
    CqemModuleJobRun refused(m_module, 0x7FFF0000u);  // a job the fixture does not open
    EXPECT_EQ(refused.Result(), QEM_E_NOT_SUPPORTED);
    refused.SetI4(0x80000400u, 4);
    refused.Run(0);
  }
  // No CloseJob line: a job that was not opened has nothing to close.
  EXPECT_EQ(RunCalls(), "qemtestjobs SetJob 0x7FFF0000 flags 0x0\n");

  // With the module unloaded, the constructor fails before it calls into the module. Get answers
  // the same code and the log stays empty.
  static_cast<void>(m_module.Unload());
  CqemModuleJobRun unloaded(m_module, 0x2021u);
  EXPECT_EQ(unloaded.Result(), QEM_E_NOT_SUPPORTED);
  platform::OwnedVariant none;
  EXPECT_EQ(unloaded.Get(0x80000400u, 0, none), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(RunCalls(), "");
}

// PutI4, PutText and Do hand back each step's status and do not record a failure in the run, so
// one refused item does not block the next. SetI4, SetText and Run instead stop at the first
// error.
TEST_F(ModuleJobRunRoad, TheGoingOnStepsPassARefusedItemAndLeaveTheResult) {
  {
    CqemModuleJobRun run(m_module, 0x2021u);
    EXPECT_EQ(run.PutI4(0x7FFF0001u, 1), QEM_E_INVALID_PARAMETER);  // refused, the job goes on
    EXPECT_TRUE(CqemSucceeded(run.PutText(0x80000080u, CqemString("x"))));
    EXPECT_TRUE(CqemSucceeded(run.Do(0x20)));
    EXPECT_TRUE(run.Succeeded());
  }
  EXPECT_EQ(RunCalls(),
            "qemtestjobs SetJob 0x2021 flags 0x0\n"
            "qemtestjobs SetData 0x7FFF0001 flags 0x0 i4 1\n"
            "qemtestjobs SetData 0x80000080 flags 0x0 bstr x\n"
            "qemtestjobs DoJob flags 0x20 empty\n"
            "qemtestjobs CloseJob flags 0x0\n");

  CqemModuleJobRun refused(m_module, 0x7FFF0000u);  // nothing open: nothing called
  // Without an open job these steps answer QEM_E_NOT_SUPPORTED themselves; the log below holds
  // only the SetJob.
  EXPECT_EQ(refused.PutI4(0x80000400u, 4), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(refused.Do(0), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(refused.LastStatus(), QEM_E_NOT_SUPPORTED);  // not the SetJob's answer
  EXPECT_EQ(refused.LastStored(), 0);
  EXPECT_EQ(RunCalls(), "qemtestjobs SetJob 0x7FFF0000 flags 0x0\n");
}

}  // namespace
