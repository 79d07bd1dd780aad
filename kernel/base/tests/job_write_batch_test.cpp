// The write batch: a job object that takes batches gets the writes in one call when the batch
// ends; one that does not, or refuses the batch, gets them one by one; nested batches send once.
#include "kernel/base/job_write_batch.h"

#include <gtest/gtest.h>

#include "kernel/base/wrap_iqem_job.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/owned_variant.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

using namespace kernel_test;

constexpr DWORD kBatchText = 0x80001030u;
constexpr DWORD kBatchNumber = 0x80001031u;

// The job object's property as text, "<absent>" when it has none.
std::u16string StoredText(IqemJob& job, DWORD id) {
  platform::OwnedVariant value;
  LONG result = 0;
  // The call's HRESULT and the property's own status are separate answers; both must be good
  // before the value counts.
  if (job.GetData(I4(static_cast<LONG>(id)), 0, value.Ptr(), &result) != S_OK || result != kOk)
    return u"<absent>";
  // Works for the digits 0 to 9: 7 becomes "#7". The # keeps a stored number apart from a stored
  // text.
  if (value->vt == VT_I4) return u"#" + std::u16string(1, static_cast<char16_t>(u'0' + value->lVal));
  return TextOf(value.Get());
}

class JobWriteBatch : public ::testing::Test {
 protected:
  // S_FALSE, for a thread that is already initialized, passes as well; it too needs the
  // CoUninitialize in TearDown.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(JobWriteBatch, AJobObjectGetsTheWritesWhenTheBatchEnds) {
  auto object = NewJob1(0x2100);
  ASSERT_TRUE(object);
  CqemWrapIqemJob job(object.Get());
  {
    CqemJobWriteBatch batch(job);
    EXPECT_EQ(job.SetString(kBatchText, "first", 0), static_cast<DWORD>(kOk));
    EXPECT_EQ(job.SetNumber(kBatchNumber, 7), static_cast<DWORD>(kOk));
    {
      // The inner batch joins the outer one: its end sends nothing, and "second" waits behind
      // "first" for the same item.
      CqemJobWriteBatch inner(job);
      EXPECT_EQ(job.SetString(kBatchText, "second", 0), static_cast<DWORD>(kOk));
    }
    EXPECT_EQ(StoredText(*object, kBatchText), u"<absent>")
        << "collected, not yet written; the inner batch did not send the outer one's items";
    // Sending by hand lets the result be checked. It also ends the collecting, although the batch
    // object lives on to the end of the block.
    EXPECT_EQ(batch.Send(), static_cast<DWORD>(kOk));
    EXPECT_EQ(StoredText(*object, kBatchText), u"second") << "written in the order set";
    EXPECT_EQ(StoredText(*object, kBatchNumber), u"#7");
    EXPECT_EQ(job.SetNumber(kBatchNumber, 8), static_cast<DWORD>(kOk));
    EXPECT_EQ(StoredText(*object, kBatchNumber), u"#8") << "after Send writes go straight through";
  }
  // The wrapper must not keep a pointer to the batch, which lived on the stack of the block above.
  EXPECT_EQ(job.m_pBatch, nullptr);

  // A wrapper made without a job object keeps its items itself. The batch holds nothing back
  // there, so the value can be read before the block ends.
  CqemWrapIqemJob kernelJob;
  {
    CqemJobWriteBatch batch(kernelJob);
    EXPECT_EQ(kernelJob.SetNumber(kBatchNumber, 3), 0u);
    LONG number = 0;
    EXPECT_EQ(kernelJob.GetNumber(kBatchNumber, number), static_cast<DWORD>(kOk))
        << "a kernel job object keeps its items at once";
    EXPECT_EQ(number, 3);
  }
}

// Both cases must end with the same two items stored; they differ in when the first write arrives.
TEST_F(JobWriteBatch, AnObjectWithoutBatchesGetsTheWritesOneByOne) {
  struct Case {
    const char* what;
    bool answersProbe;  // says it takes batches, then fails the batch call (no VT_I4 value)
  };
  for (const Case c : {Case{"no batch probe answer", false}, Case{"batch refused", true}}) {
    SCOPED_TRACE(c.what);
    auto object = platform::MakeComObject<ScriptedJob>();
    // With this item the object answers the probe, so the wrapper collects; the refusal comes
    // later, at Send.
    if (c.answersProbe) object->m_items[kJobItemBatchProperty] = 16;
    CqemWrapIqemJob job(object.Get());
    {
      CqemJobWriteBatch batch(job);
      EXPECT_EQ(job.SetNumber(kBatchNumber, 5), static_cast<DWORD>(kOk));
      // Without the probe answer the write is there at once; with it the write still waits. count
      // is used because operator[] would insert the missing item.
      EXPECT_EQ(object->m_items.count(kBatchNumber), c.answersProbe ? 0u : 1u);
      EXPECT_EQ(job.SetNumber(kBatchNumber + 1, 6), static_cast<DWORD>(kOk));
      // A refused batch is no failure for the caller: Send falls back to single writes and still
      // answers kOk.
      EXPECT_EQ(batch.Send(), static_cast<DWORD>(kOk));
    }
    EXPECT_EQ(object->m_items[kBatchNumber], 5);
    EXPECT_EQ(object->m_items[kBatchNumber + 1], 6);
  }
}

}  // namespace
