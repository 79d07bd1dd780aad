// Job dispatcher and job table: both roads to the workers, on a kernel with a recording runner.
#include "kernel/frame/job_dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "kernel/base/kernel.h"
#include "kernel/frame/job_table.h"
#include "kernel/frame/kernel_bodies.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using namespace kernel_test;

struct WorkerCall {
  CqemWorkerClass workerClass;
  int kind;
  LONG flags;
  bool viaJobObject;
  std::string fileName;  // item 0x80001030 as the worker reads it
  BYTE xmlSigning;
};

class JobDispatcher : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  CqemSEM m_sem{[this](CqemSEM& sem, CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job,
                       LONG flags) -> DWORD {
    CqemString fileName;
    static_cast<void>(job.GetString(0x80001030u, fileName));
    m_call = WorkerCall{workerClass,      kind, flags, job.m_pJob != nullptr, fileName.GetText(),
                        sem.m_bXmlSigning};
    if (m_bThrow) throw std::runtime_error("worker failed");
    return 0x21000042u;
  }};
  std::optional<WorkerCall> m_call;
  bool m_bThrow = false;
};

TEST_F(JobDispatcher, JobObjectReachesTheWorkerOfItsId) {
  struct Case {
    DWORD id;
    CqemWorkerClass workerClass;
    int kind;
  };
  const Case kCases[] = {
      {0x2000, CqemWorkerClass::FileJob, 6},        {0x1200, CqemWorkerClass::FileJob, 3},
      {0x2121, CqemWorkerClass::VerifyJob, 6},      {0x2602, CqemWorkerClass::VerifyJob, 6},
      {0x2603, CqemWorkerClass::VerifyJob, 5},      {0x2021, CqemWorkerClass::ServiceJob, 1},
      {0x4211, CqemWorkerClass::CardJobWorker, 10}, {0x01000202, CqemWorkerClass::PinJob, 1},
      {0x4900, CqemWorkerClass::DataJob, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(CqemFindJobRow(c.id)->name);
    auto job = NewJob1(static_cast<LONG>(c.id));
    ASSERT_TRUE(job);
    LONG result = 0;
    VARIANT file = Text(u"/tmp/in.pdf");
    ASSERT_EQ(job->SetData(I4(static_cast<LONG>(0x80001030u)), file, 0, &result), S_OK);
    VariantClear(&file);
    m_call.reset();
    EXPECT_EQ(CqemKernelDispatchJob(m_sem, 0, AsJobVariant(job.Get()), kHostCall | 0x20000000),
              0x21000042u);
    ASSERT_TRUE(m_call);
    EXPECT_EQ(m_call->workerClass, c.workerClass);
    EXPECT_EQ(m_call->kind, c.kind);
    EXPECT_EQ(m_call->flags, kHostCall | 0x20000000) << "the call's flags";
    EXPECT_TRUE(m_call->viaJobObject);
    EXPECT_EQ(m_call->fileName, "/tmp/in.pdf") << "the worker reads the job object's items";
  }
}

TEST_F(JobDispatcher, RoadDRefusals) {
  auto unknown = NewJob1(0x7777);
  auto runOnly = NewJob1(0x1001);
  auto withoutId = NewJob1();
  auto plain = platform::MakeComObject<PlainObject>();
  VARIANT plainObject;
  plainObject.vt = VT_DISPATCH;
  plainObject.pdispVal = plain.Get();
  struct Case {
    const char* name;
    DWORD jobId;
    VARIANT job;
    DWORD expected;
  };
  const Case kCases[] = {
      {"unknown job id", 0, AsJobVariant(unknown.Get()), static_cast<DWORD>(kNotSupported)},
      {"a job of road R only", 0, AsJobVariant(runOnly.Get()), static_cast<DWORD>(kNotSupported)},
      {"job object without a job id", 0, AsJobVariant(withoutId.Get()),
       static_cast<DWORD>(kBadParameter)},
      {"object without IqemJob", 0, plainObject, static_cast<DWORD>(kBadParameter)},
      {"no object", 0, I4(0x2000), static_cast<DWORD>(kBadParameter)},
      {"direct id other than exit and identify", 0x2000, Empty(),
       static_cast<DWORD>(kBadParameter)},
      {"identify without the document module", 0x1200, Empty(), 0},
      {"exit", 0x100F, Empty(), static_cast<DWORD>(kOk)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_call.reset();
    EXPECT_EQ(CqemKernelDispatchJob(m_sem, c.jobId, c.job, kHostCall), c.expected);
    EXPECT_FALSE(m_call) << "no worker runs";
  }
  EXPECT_FALSE(m_sem.IsStopping());
}

// A kernel dialog (about box, settings sheet) holds the window's command mark while its nested
// loop lets the exit job in: the job must not say the kernel ended.
TEST_F(JobDispatcher, TheExitWhileAKernelCommandRunsAnswersBusy) {
  auto exitJob = NewJob1(0x100F);
  ASSERT_TRUE(exitJob);
  CqemKernelWindow& window = CqemKernelMainWindow();
  ASSERT_TRUE(window.BeginCommand());
  EXPECT_EQ(CqemKernelDispatchJob(m_sem, 0x100F, Empty(), kHostCall), QEM_E_KERNEL_BUSY)
      << "as direct id";
  EXPECT_EQ(CqemKernelDispatchJob(m_sem, 0, AsJobVariant(exitJob.Get()), kHostCall),
            QEM_E_KERNEL_BUSY)
      << "as the job object's id";
  EXPECT_TRUE(window.IsBusy()) << "the command's mark stays its own";
  window.EndCommand();
  EXPECT_EQ(CqemKernelDispatchJob(m_sem, 0, AsJobVariant(exitJob.Get()), kHostCall),
            static_cast<DWORD>(kOk));
  EXPECT_FALSE(window.IsBusy());
}

TEST_F(JobDispatcher, AWorkerThatThrowsGivesTheExceptionCode) {
  m_bThrow = true;
  auto job = NewJob1(0x2008);
  ASSERT_TRUE(job);
  EXPECT_EQ(CqemKernelDoJob(m_sem, 0, AsJobVariant(job.Get()), kHostCall),
            static_cast<DWORD>(kException));
  ASSERT_TRUE(m_call);
  EXPECT_EQ(m_call->xmlSigning, 1) << "set while the XML signature worker runs";
  EXPECT_EQ(m_sem.m_bXmlSigning, 0) << "and cleared when it throws";

  LONG handle = 0;
  ASSERT_EQ(CqemKernelSetJob(m_sem, I4(0x2100), 0, &handle), static_cast<DWORD>(kOk));
  EXPECT_EQ(CqemKernelDoJob(m_sem, handle, Empty(), 0), static_cast<DWORD>(kException))
      << "on road R too";
  EXPECT_EQ(CqemKernelCloseJob(m_sem, handle), 1u);
}

TEST_F(JobDispatcher, RoadRRunsKernelJobObjects) {
  auto open = [&](DWORD id) {
    LONG handle = 0;
    EXPECT_EQ(CqemKernelSetJob(m_sem, I4(static_cast<LONG>(id)), 0, &handle),
              static_cast<DWORD>(kOk));
    return handle;
  };
  const LONG digest = open(0x1101);
  const LONG sign = open(0x2000);
  const LONG sigg = open(0x2501);
  const LONG info = open(0x1001);
  open(0x1002);  // the message-box job opens as well
  const LONG other = open(0x7777);
  ASSERT_EQ(CqemKernelSetData(m_sem, sigg, I4(3), I4(0x333), 0), 1u);

  EXPECT_EQ(CqemKernelRunJob(m_sem, digest, I4(0x55), 9), 0x21000042u);
  ASSERT_TRUE(m_call);
  EXPECT_EQ(m_call->workerClass, CqemWorkerClass::DataJob);
  EXPECT_EQ(m_call->kind, 0);
  EXPECT_EQ(m_call->flags, 0x55) << "a number in the job VARIANT becomes the job's flags";
  EXPECT_FALSE(m_call->viaJobObject);
  EXPECT_EQ(CqemKernelRunJob(m_sem, digest, Empty(), 9), 0x21000042u);
  EXPECT_EQ(m_call->flags, 9) << "otherwise the call's flags";
  EXPECT_EQ(CqemKernelRunJob(m_sem, sigg, I4(0x55), 0), 0x21000042u);
  EXPECT_EQ(m_call->flags, 0x333) << "job 0x2501 passes its third number as flags";

  m_call.reset();
  EXPECT_EQ(CqemKernelRunJob(m_sem, sign, Empty(), 0), 0u) << "signing files runs on road D only";
  EXPECT_EQ(CqemKernelRunJob(m_sem, other, Empty(), 0), 0u);
  EXPECT_EQ(CqemKernelRunJob(m_sem, info, Empty(), 0), static_cast<DWORD>(kException))
      << "the information dialog has no parent window";
  EXPECT_EQ(CqemKernelRunJob(m_sem, 0, Empty(), 0), static_cast<DWORD>(kBadParameter));
  EXPECT_EQ(CqemKernelRunJob(m_sem, other + 4, Empty(), 0), static_cast<DWORD>(kBadHandle));
  EXPECT_FALSE(m_call);
  m_sem.CloseAllJobs();
}

TEST_F(JobDispatcher, TheMessageBoxJobShowsItsTextAndAnswersTheButtonPressed) {
  LONG box = 0;
  ASSERT_EQ(CqemKernelSetJob(m_sem, I4(0x1002), 0, &box), static_cast<DWORD>(kOk));
  VARIANT text = Text(u"Karte entnehmen?");  // the kernel copies what it keeps
  const DWORD set = CqemKernelSetData(m_sem, box, I4(1), text, 0);
  VariantClear(&text);
  ASSERT_EQ(set, static_cast<DWORD>(kOk));
  ASSERT_EQ(CqemKernelSetData(m_sem, box, I4(2), I4(4 /* MB_YESNO */), 0), 1u);
  struct Answer {
    const char* button;
    DWORD expected;
  };
  for (const Answer& answer : {Answer{"IDNO", 7u}, Answer{"IDYES", 6u}}) {
    SCOPED_TRACE(answer.button);
    platform::ui::DialogStep step;
    step.match = "Varentek Quillbox";
    step.button = answer.button;
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({step}));
    EXPECT_EQ(CqemKernelRunJob(m_sem, box, Empty(), 0), answer.expected);
    EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
    EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  }
  platform::ui::DialogScript::Deactivate();
  m_sem.CloseAllJobs();
}

}  // namespace
