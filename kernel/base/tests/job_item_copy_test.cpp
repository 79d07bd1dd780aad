// The item copy: while its scope lives, a job object with the copy property is read once and
// later reads (and the wrapper's own writes) are answered from the copy; long texts are asked for
// alone; an object without the property is read item by item; the copy goes with its scope.
#include "kernel/base/job_item_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/base/job_write_batch.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

using namespace kernel_test;

constexpr DWORD kCopyText = 0x80001030u;
constexpr DWORD kCopyNumber = 0x80001031u;
constexpr DWORD kCopyLong = 0x80001032u;
constexpr DWORD kCopyBatched = 0x80001033u;

// Stores the value straight into the job object, past the wrapper.
void PutDirectly(IqemJob& job, DWORD id, const VARIANT& value) {
  LONG result = 0;
  ASSERT_EQ(job.SetData(I4(static_cast<LONG>(id)), value, 0, &result), S_OK);
  ASSERT_EQ(result, kOk);
}

platform::OwnedVariant CopyTextValue(const std::u16string& text) {
  platform::OwnedVariant value;
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(text.c_str());
  return value;
}

class JobItemCopy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(JobItemCopy, ReadsInTheScopeComeFromOneCopyAndSeeTheWrappersOwnWrites) {
  auto object = NewJob1(0x2100);
  ASSERT_TRUE(object);
  PutDirectly(*object, kCopyText, CopyTextValue(u"in.pdf").Get());
  PutDirectly(*object, kCopyNumber, I4(7));
  const std::string longText(kJobItemCopyValueLimit, 'x');  // twice the limit as UTF-16
  PutDirectly(*object, kCopyLong, CopyTextValue(std::u16string(longText.begin(), longText.end())).Get());
  CqemWrapIqemJob job(object.Get());
  {
    const CqemJobItemCopyScope scope(job);
    CqemString text;
    EXPECT_EQ(job.GetString(kCopyText, text), static_cast<DWORD>(kOk));
    EXPECT_STREQ(text.GetText(), "in.pdf");
    // Changed past the wrapper after the first read: the copy still answers.
    PutDirectly(*object, kCopyText, CopyTextValue(u"changed.pdf").Get());
    PutDirectly(*object, kCopyNumber, I4(8));
    EXPECT_EQ(job.GetString(kCopyText, text), static_cast<DWORD>(kOk));
    EXPECT_STREQ(text.GetText(), "in.pdf") << "read from the copy, not from the object";
    LONG number = 0;
    EXPECT_EQ(job.GetNumber(kCopyNumber, number), static_cast<DWORD>(kOk));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(job.GetString(kCopyLong, text), static_cast<DWORD>(kOk)) << "a long text is asked alone";
    EXPECT_EQ(std::string(text.GetText()), longText);
    EXPECT_EQ(job.GetNumber(0x80009999u, number), static_cast<DWORD>(kBadParameter))
        << "absent: what the job object answers";

    EXPECT_EQ(job.SetString(kCopyText, "written.pdf", 0), static_cast<DWORD>(kOk));
    EXPECT_EQ(job.GetString(kCopyText, text), static_cast<DWORD>(kOk));
    EXPECT_STREQ(text.GetText(), "written.pdf") << "the wrapper's own write is in the copy";

    {
      // The copy vouches for batches: the writes land in one call, and the copy has them.
      CqemJobWriteBatch batch(job);
      EXPECT_EQ(job.SetNumber(kCopyBatched, 11), static_cast<DWORD>(kOk));
    }
    platform::OwnedVariant stored;
    LONG status = 0;
    ASSERT_EQ(object->GetData(I4(static_cast<LONG>(kCopyBatched)), 0, stored.Ptr(), &status), S_OK);
    EXPECT_EQ(stored->lVal, 11) << "sent when the batch ended";

    job.ForgetItemCopy();
    EXPECT_EQ(job.GetNumber(kCopyNumber, number), static_cast<DWORD>(kOk));
    EXPECT_EQ(number, 8) << "a forgotten copy is asked again";
    PutDirectly(*object, kCopyNumber, I4(9));
  }
  LONG number = 0;
  EXPECT_EQ(job.GetNumber(kCopyNumber, number), static_cast<DWORD>(kOk));
  EXPECT_EQ(number, 9) << "outside the scope every read goes to the object";
}

TEST_F(JobItemCopy, AnObjectWithoutTheCopyPropertyIsReadItemByItem) {
  auto object = platform::MakeComObject<ScriptedJob>();
  object->m_items[kCopyNumber] = 5;
  CqemWrapIqemJob job(object.Get());
  const CqemJobItemCopyScope scope(job);
  {
    const CqemJobItemCopyScope inner(job);
    LONG number = 0;
    EXPECT_EQ(job.GetNumber(kCopyNumber, number), static_cast<DWORD>(kOk));
    EXPECT_EQ(number, 5);
  }
  EXPECT_TRUE(job.m_bKeepCopy) << "an inner scope leaves the outer one's copy on";
  object->m_items[kCopyNumber] = 6;
  LONG number = 0;
  EXPECT_EQ(job.GetNumber(kCopyNumber, number), static_cast<DWORD>(kOk));
  EXPECT_EQ(number, 6);
  EXPECT_EQ(object->m_reads[kJobItemCopyProperty], 1) << "the copy is asked for once";
  EXPECT_EQ(object->m_reads[kCopyNumber], 2);
}

}  // namespace
