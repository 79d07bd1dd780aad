// Entrance of sem_DoJob: its job object checks and the jobs that wait for the XML signature job.
#include "kernel/frame/kernel_entrance.h"

#include <gtest/gtest.h>

#include <optional>

#include "kernel/base/kernel.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"

namespace {

using namespace kernel_test;

class KernelEntrance : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(KernelEntrance, SigningAndCardJobsWaitWhileTheXmlSignatureJobRuns) {
  auto signFile = NewJob1(0x2000);
  auto verifyFile = NewJob1(0x2100);
  auto transmit = NewJob1(0x4206);
  std::optional<CqemExportOutcome> sign, verify, card;
  CqemSEM sem([&](CqemSEM& kernel, CqemWorkerClass, int kind, CqemWrapIqemJob& job, LONG) -> DWORD {
    if (job.m_dwJobId != 0x2008) return 0x21000000u + static_cast<DWORD>(kind);
    // A modal dialog of the XML signature worker lets the exports be entered again.
    sign = CqemEntranceDoJob(kernel, 0, AsJobVariant(signFile.Get()), kHostCall);
    verify = CqemEntranceDoJob(kernel, 0, AsJobVariant(verifyFile.Get()), kHostCall);
    card = CqemEntranceDoJob(kernel, 0, AsJobVariant(transmit.Get()), kHostCall);
    return QEM_S_OK;
  });
  auto xml = NewJob1(0x2008);
  const CqemExportOutcome outcome = CqemEntranceDoJob(sem, 0, AsJobVariant(xml.Get()), kHostCall);
  EXPECT_EQ(outcome.status, static_cast<DWORD>(kOk));
  EXPECT_EQ(outcome.answer, CqemExportAnswer::Stored);
  ASSERT_TRUE(sign && verify && card);
  EXPECT_EQ(sign->status, static_cast<DWORD>(kNotAllowed));
  EXPECT_EQ(sign->answer, CqemExportAnswer::Returned);
  EXPECT_EQ(card->answer, CqemExportAnswer::Returned);
  EXPECT_EQ(verify->status, 0x21000000u) << "verification runs meanwhile";
  EXPECT_EQ(verify->answer, CqemExportAnswer::Stored);

  sign.reset();
  const CqemExportOutcome after =
      CqemEntranceDoJob(sem, 0, AsJobVariant(signFile.Get()), kHostCall);
  EXPECT_EQ(after.status, 0x21000006u) << "signing runs again once the XML signature job ended";
}

TEST_F(KernelEntrance, TheJobObjectIsAskedForItsIdOnce) {
  for (const DWORD id : {0x2000u, 0x2100u}) {
    SCOPED_TRACE(id);
    DWORD workerId = 0;
    int runs = 0;
    CqemSEM sem([&](CqemSEM&, CqemWorkerClass, int, CqemWrapIqemJob& job, LONG) -> DWORD {
      ++runs;
      workerId = job.m_dwJobId;
      return QEM_S_OK;
    });
    auto job = platform::MakeComObject<ScriptedJob>();
    job->m_items[0xF0030001u] = static_cast<LONG>(id);
    const CqemExportOutcome outcome = CqemEntranceDoJob(sem, 0, AsJobVariant(job.Get()), kHostCall);
    EXPECT_EQ(outcome.status, static_cast<DWORD>(kOk));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(workerId, id) << "the worker's wrapper carries the id";
    EXPECT_EQ(job->m_reads[0xF0030001u], 1) << "the entrance and the dispatcher share one read";
  }
}

TEST_F(KernelEntrance, OnlyAJobObjectWithoutIqemJobStopsTheKernel) {
  CqemSEM sem;
  const CqemExportOutcome number = CqemEntranceDoJob(sem, 0, I4(0x2000), kHostCall);
  EXPECT_EQ(number.status, static_cast<DWORD>(kFailure));
  EXPECT_EQ(number.answer, CqemExportAnswer::StoredAndReturned);
  VARIANT none;
  none.vt = VT_DISPATCH;
  none.pdispVal = nullptr;
  EXPECT_EQ(CqemEntranceDoJob(sem, 0, none, kHostCall).answer, CqemExportAnswer::StoredAndReturned);
  EXPECT_FALSE(sem.IsStopping());

  auto plain = platform::MakeComObject<PlainObject>();
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = plain.Get();
  const CqemExportOutcome stopped = CqemEntranceDoJob(sem, 0, object, kHostCall);
  EXPECT_EQ(stopped.status, static_cast<DWORD>(kFailure));
  EXPECT_EQ(stopped.answer, CqemExportAnswer::Returned);
  EXPECT_TRUE(sem.IsStopping());
}

}  // namespace
