// Job wrapper: items of a kernel job object and of a Quillbox.Job1 object, flags, caption, window.
#include "kernel/base/wrap_iqem_job.h"

#include <gtest/gtest.h>

#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"

namespace {

using namespace kernel_test;

// Ids of job items. GetFlags asks for kJobFlags before kFlags, and GetCaption for kCaption before
// kCaptionTwo, so swapping the values of a pair would turn the cases below around.
constexpr DWORD kJobFlags = 0xF000000Fu;
constexpr DWORD kFlags = 0x80001060u;
constexpr DWORD kCaption = 0x80000003u;
constexpr DWORD kCaptionTwo = 0x80000002u;
constexpr DWORD kParentWindow = 0x80001020u;
constexpr DWORD kFileName = 0x80001030u;

// Takes over value: the VARIANT is cleared here once SetData has returned, so a caller passes a
// fresh one and frees nothing. A failed ASSERT leaves only Put, and the calling test goes on.
void Put(IqemJob& job, DWORD id, VARIANT value) {
  LONG result = 0;
  ASSERT_EQ(job.SetData(I4(static_cast<LONG>(id)), value, 0, &result), S_OK);
  ASSERT_EQ(result, kOk);
  VariantClear(&value);
}

// COM is initialised for each test on its own thread of execution. Objects local to a test body
// are gone before TearDown runs, so they are released while COM is still up.
class WrapIqemJob : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(WrapIqemJob, KernelJobObjectKeepsItsOwnItems) {
  CqemWrapIqemJob job;
  // Without a job object behind the wrapper, GetFlags answers from this field.
  job.m_lFlags = 0x1234;
  EXPECT_EQ(job.GetFlags(), 0x1234u);
  EXPECT_STREQ(job.GetCaption().GetText(), "Varentek Quillbox");
  EXPECT_EQ(job.GetParentWindow(), 0u);

  EXPECT_EQ(job.SetNumber(kFileName, 7), 0u) << "a kernel job object answers 0, not 0x21000001";
  EXPECT_EQ(job.SetString(kFileName, "later", 0), static_cast<DWORD>(kOk));
  LONG number = -1;
  EXPECT_EQ(job.GetNumber(kFileName, number), static_cast<DWORD>(kOk));
  EXPECT_EQ(number, 7) << "the item set first is the one read";
  // Filled beforehand so that the IsEmpty check proves a failed GetString empties its output.
  CqemString text("stale");
  EXPECT_EQ(job.GetString(kFileName, text), static_cast<DWORD>(kBadParameter))
      << "a number is no text";
  EXPECT_TRUE(text.IsEmpty());
  // number still holds 7 from the read above, so the 0 expected next shows that an absent item
  // resets it.
  EXPECT_EQ(job.GetNumber(0x80001111u, number), 0u) << "absent";
  EXPECT_EQ(number, 0);

  EXPECT_EQ(job.SetString(0x80001112u, "\x01\x02\x03", 1), static_cast<DWORD>(kOk));
  EXPECT_EQ(job.GetString(0x80001112u, text), static_cast<DWORD>(kOk));
  EXPECT_STREQ(text.GetText(), "AQID") << "flag bit 0 stores the bytes as base64";
}

TEST_F(WrapIqemJob, JobObjectItemsGoThroughIqemJob) {
  auto object = NewJob1(0x2000);
  ASSERT_TRUE(object);
  CqemWrapIqemJob job(object.Get());

  EXPECT_EQ(job.SetString(kFileName, "C:/in.pdf", 0), static_cast<DWORD>(kOk));
  EXPECT_EQ(job.SetNumber(0x80001090u, 1), static_cast<DWORD>(kOk));
  VARIANT stored = Empty();
  LONG result = 0;
  // Read through the object's own GetData, past the wrapper, to show that SetString stored the
  // item in the object.
  ASSERT_EQ(object->GetData(I4(static_cast<LONG>(kFileName)), 0, &stored, &result), S_OK);
  EXPECT_EQ(TextOf(stored), u"C:/in.pdf");
  VariantClear(&stored);

  CqemString text;
  EXPECT_EQ(job.GetString(kFileName, text), static_cast<DWORD>(kOk));
  EXPECT_STREQ(text.GetText(), "C:/in.pdf");
  EXPECT_EQ(job.GetString(0x80001090u, text), static_cast<DWORD>(kBadParameter));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(job.GetString(0x80009999u, text), static_cast<DWORD>(kBadParameter))
      << "absent: the job object's status";

  LONG number = 0;
  // This item gives back the number that NewJob1 was called with.
  EXPECT_EQ(job.GetNumber(0xF0030001u, number), static_cast<DWORD>(kOk));
  EXPECT_EQ(number, 0x2000);
  Put(*object, 0x80001093u, Text(u"42"));
  EXPECT_EQ(job.GetNumber(0x80001093u, number), static_cast<DWORD>(kOk));
  EXPECT_EQ(number, 42) << "a text that reads as a number";
  EXPECT_EQ(job.GetNumber(kFileName, number), static_cast<DWORD>(kBadParameter))
      << "a text is never read as its address";
  EXPECT_EQ(number, 0);

  EXPECT_EQ(job.GetParentWindow(), 0u);
  Put(*object, kParentWindow, I4(0x1234));
  EXPECT_EQ(job.GetParentWindow(), 0x1234u);
}

TEST_F(WrapIqemJob, FlagsComeFromTheFirstPresentItem) {
  struct Case {
    const char* name;
    bool jobFlags;
    // Counts only with jobFlags set: true stores a number, false the text "abc", which cannot be
    // read as one.
    bool convertible;
    bool flags;
    DWORD expected;
  };
  const Case kCases[] = {
      {"neither", false, false, false, 0},
      {"only the second", false, false, true, 7},
      {"the first wins", true, true, true, 0x80000001u},
      {"first present but no number: 0, the second unread", true, false, true, 0},
  };
  // Each case gets a new job object, so an item put for one case cannot answer in the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto object = NewJob1(0x2000);
    ASSERT_TRUE(object);
    if (c.jobFlags)
      Put(*object, kJobFlags, c.convertible ? I4(static_cast<LONG>(0x80000001u)) : Text(u"abc"));
    if (c.flags) Put(*object, kFlags, I4(7));
    CqemWrapIqemJob job(object.Get());
    EXPECT_EQ(job.GetFlags(), c.expected);
  }
}

TEST_F(WrapIqemJob, CaptionFallsBackFromItemToItemToTheProduct) {
  struct Case {
    const char* name;
    const char16_t* caption;  // null: item absent
    const char16_t* captionTwo;
    const char* expected;
  };
  const Case kCases[] = {
      {"own caption", u"Signieren", u"Zwei", "Signieren"},
      {"second item when the first is absent", nullptr, u"Zwei", "Zwei"},
      {"present but empty: the product, the second unread", u"", u"Zwei", "Varentek Quillbox"},
      {"neither", nullptr, nullptr, "Varentek Quillbox"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto object = NewJob1(0x2000);
    ASSERT_TRUE(object);
    // The pointer is tested, not the text: u"" still stores an item, which is how the "present but
    // empty" case differs from an absent one.
    if (c.caption) Put(*object, kCaption, Text(c.caption));
    if (c.captionTwo) Put(*object, kCaptionTwo, Text(c.captionTwo));
    CqemWrapIqemJob job(object.Get());
    EXPECT_STREQ(job.GetCaption().GetText(), c.expected);
  }
}

}  // namespace
