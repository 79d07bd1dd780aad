// Kernel bodies on a kernel object of the test's own: job objects, kernel data, events, stopping.
#include "kernel/frame/kernel_bodies.h"

#include <gtest/gtest.h>

#include "kernel/base/kernel.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"

namespace {

using namespace kernel_test;

class KernelBodies : public ::testing::Test {
 protected:
  LONG Open(LONG jobId) {
    LONG handle = 0;
    EXPECT_EQ(CqemKernelSetJob(m_sem, I4(jobId), 0, &handle), static_cast<DWORD>(kOk));
    return handle;
  }
  DWORD Set(LONG handle, DWORD id, VARIANT value) {
    const DWORD status = CqemKernelSetData(m_sem, handle, I4(static_cast<LONG>(id)), value, 0);
    VariantClear(&value);
    return status;
  }
  CqemSEM m_sem;
};

TEST_F(KernelBodies, SetJobOpensKernelJobObjects) {
  LONG handle = 0;
  EXPECT_EQ(CqemKernelSetJob(m_sem, I4(0x2000), 0, nullptr), static_cast<DWORD>(kBadParameter));
  VARIANT text = Text(u"0x2000");
  EXPECT_EQ(CqemKernelSetJob(m_sem, text, 0, &handle), static_cast<DWORD>(kBadParameter))
      << "a job type that is no number";
  VariantClear(&text);
  handle = 77;
  EXPECT_EQ(CqemKernelSetJob(m_sem, I4(0x9000), 0, &handle), static_cast<DWORD>(kNotSupported))
      << "no extension module qem99000 beside the kernel";
  EXPECT_EQ(handle, 0) << "no handle for a refused job";

  ASSERT_EQ(CqemKernelSetJob(m_sem, I2(-2), 5, &handle), static_cast<DWORD>(kOk));
  ASSERT_NE(handle, 0);
  const auto job = m_sem.FindJob(handle);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->m_dwJobId, 0xFFFFFFFEu) << "VT_I2 is sign-extended";
  EXPECT_EQ(job->m_lFlags, 5);
  EXPECT_EQ(m_sem.FindJob(handle + 4), nullptr);
}

TEST_F(KernelBodies, SetDataFollowsTheIdAndTheValueType) {
  const LONG job = Open(0x2000);
  struct Case {
    const char* name;
    LONG handle;
    DWORD id;
    VARIANT value;
    DWORD expected;
  };
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 1.5;
  VARIANT hostValue;
  hostValue.vt = VT_UI4;
  hostValue.ulVal = 0xABCD0000u;
  const Case kCases[] = {
      {"kernel data needs a negative id", 0, 1, I4(1), static_cast<DWORD>(kBadParameter)},
      {"host notification callback", 0, 0xC0000001u, hostValue, 1},
      {"host process value", 0, 0xFFFFFFFFu, I4(99), 1},
      {"other kernel data", 0, 0x80000001u, I4(1), 0},
      {"input text", job, 1, Text(u"in"), static_cast<DWORD>(kOk)},
      {"input number", job, 2, I4(-4), 1},
      {"input number VT_I2", job, 3, I2(-3), 1},
      {"input of another type", job, 4, real, 0},
      {"id beyond the five", job, 6, I4(1), 0},
      {"ignored item", job, 0xFFFFFC16u, I4(1), static_cast<DWORD>(kOk)},
      {"item", job, 0x80001030u, Text(u"first"), static_cast<DWORD>(kOk)},
      {"item again", job, 0x80001030u, Text(u"second"), static_cast<DWORD>(kOk)},
      {"no such job", job + 4, 0x80001030u, I4(1), static_cast<DWORD>(kBadHandle)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Set(c.handle, c.id, c.value), c.expected);
  }
  EXPECT_EQ(m_sem.m_dwHostNotify, 0xABCD0000u);
  EXPECT_EQ(m_sem.m_dwHostProcess, 99u);
  const auto record = m_sem.FindJob(job);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->m_strIn[1].GetText(), "in");
  EXPECT_EQ(record->m_lNum[2], -4);
  EXPECT_EQ(record->m_lNum[3], -3);
  EXPECT_EQ(record->FindItem(0xFFFFFC16u), nullptr);
  EXPECT_EQ(Set(job, 1, Empty()), static_cast<DWORD>(kOk));
  EXPECT_TRUE(record->m_strIn[1].IsEmpty()) << "VT_EMPTY frees the text";
}

TEST_F(KernelBodies, GetDataReadsOutputsAndTheFirstItem) {
  const LONG job = Open(0x2000);
  ASSERT_EQ(Set(job, 1, Text(u"input")), static_cast<DWORD>(kOk));
  ASSERT_EQ(Set(job, 0x80001030u, Text(u"first")), static_cast<DWORD>(kOk));
  ASSERT_EQ(Set(job, 0x80001030u, Text(u"second")), static_cast<DWORD>(kOk));
  m_sem.FindJob(job)->m_strOut[2] = "output";

  VARIANT value = Text(u"left over");
  EXPECT_EQ(CqemKernelGetData(m_sem, job, I4(1), 0, &value), static_cast<DWORD>(kOk));
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(TextOf(value), u"") << "id 1 reads the output text, not the input";
  EXPECT_EQ(CqemKernelGetData(m_sem, job, I2(2), 0, &value), static_cast<DWORD>(kOk));
  EXPECT_EQ(TextOf(value), u"output");
  EXPECT_EQ(CqemKernelGetData(m_sem, job, I4(static_cast<LONG>(0x80001030u)), 0, &value),
            static_cast<DWORD>(kOk));
  EXPECT_EQ(TextOf(value), u"first") << "an id set twice reads the first";

  struct Case {
    const char* name;
    LONG handle;
    DWORD id;
    bool nullOut;
    DWORD expected;
  };
  const Case kCases[] = {
      {"absent item", job, 0x80009999u, false, static_cast<DWORD>(kBadParameter)},
      {"item without a job", 0, 0x80001030u, false, static_cast<DWORD>(kBadParameter)},
      {"output without a job", 0, 1, false, static_cast<DWORD>(kBadParameter)},
      {"id beyond the five", job, 7, false, 0},
      {"null out", job, 1, true, static_cast<DWORD>(kNullPointer)},
      {"closed or foreign handle", job + 4, 1, false, static_cast<DWORD>(kBadHandle)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CqemKernelGetData(m_sem, c.handle, I4(static_cast<LONG>(c.id)), 0,
                                c.nullOut ? nullptr : &value),
              c.expected);
  }
  VariantClear(&value);
}

TEST_F(KernelBodies, CloseJobStoresOneAndForgetsTheHandle) {
  const std::size_t before = platform::HandleCount();
  const LONG job = Open(0x2000);
  EXPECT_EQ(platform::HandleCount(), before + 1);
  EXPECT_EQ(CqemKernelCloseJob(m_sem, job), 1u);
  EXPECT_EQ(platform::HandleCount(), before);
  EXPECT_EQ(CqemKernelCloseJob(m_sem, job), static_cast<DWORD>(kBadHandle));
  EXPECT_EQ(CqemKernelCloseJob(m_sem, 0), static_cast<DWORD>(kBadParameter));
  VARIANT value = Empty();
  EXPECT_EQ(CqemKernelGetData(m_sem, job, I4(1), 0, &value), static_cast<DWORD>(kBadHandle));

  // Another kernel's job is no job of this one.
  CqemSEM other;
  LONG foreign = 0;
  ASSERT_EQ(CqemKernelSetJob(other, I4(0x2000), 0, &foreign), static_cast<DWORD>(kOk));
  EXPECT_EQ(CqemKernelCloseJob(m_sem, foreign), static_cast<DWORD>(kBadHandle));
  other.CloseAllJobs();
  EXPECT_EQ(platform::HandleCount(), before);
}

TEST_F(KernelBodies, HostCallsQueueModuleEvents) {
  EXPECT_EQ(CqemKernelSetData(m_sem, 0x8001, I4(0x00018001), I4(5), kHostCall),
            static_cast<DWORD>(kOk));
  VARIANT text = Text(u"no number");
  EXPECT_EQ(CqemKernelSetData(m_sem, 0x8002, I4(3), text, kHostCall), static_cast<DWORD>(kOk));
  VariantClear(&text);
  CqemEventRing::Event event;
  ASSERT_EQ(m_sem.m_events.Pop(event), static_cast<DWORD>(kOk));
  EXPECT_EQ(event.dwCode, 0x8001u);
  EXPECT_EQ(event.lWParam, -32767) << "the id's low 16 bits, sign-extended";
  EXPECT_EQ(event.dwLParam, 5u);
  ASSERT_EQ(m_sem.m_events.Pop(event), static_cast<DWORD>(kOk));
  EXPECT_EQ(event.dwLParam, 0u) << "a text's address never becomes lParam";
}

TEST_F(KernelBodies, StoppingAnswersEveryCallButCloseJob) {
  const LONG job = Open(0x2000);
  m_sem.SetStopping();
  LONG handle = 0;
  VARIANT value = Empty();
  EXPECT_EQ(CqemKernelSetJob(m_sem, I4(0x2000), 0, &handle), static_cast<DWORD>(kFailure));
  EXPECT_EQ(CqemKernelSetData(m_sem, job, I4(1), I4(1), 0), static_cast<DWORD>(kFailure));
  EXPECT_EQ(CqemKernelSetData(m_sem, 0x8001, I4(1), I4(1), kHostCall),
            static_cast<DWORD>(kFailure));
  EXPECT_EQ(CqemKernelGetData(m_sem, job, I4(1), 0, &value), static_cast<DWORD>(kFailure));
  EXPECT_EQ(CqemKernelDoJob(m_sem, job, Empty(), 0), static_cast<DWORD>(kFailure));
  EXPECT_EQ(CqemKernelCloseJob(m_sem, job), 1u);
}

}  // namespace
