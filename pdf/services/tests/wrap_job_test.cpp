// qem::pdf::CqemWrapIqemJob against job objects of the real job server (Quillbox.Job1).
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "pdf/services/wrap_job.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

// Checks the wrapper against job objects created through COM. The suite loads the job server
// library and registers its class once; each test then initialises COM, creates jobs with NewJob
// and puts them into the wrapper's public pointers. A job put into `owned` is released by the
// wrapper's destructor at the end of the test body, before TearDown closes COM; one put into
// `borrowed` stays with the test.
class PdfWrapJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const HMODULE server = LoadLibraryA(QEM_JOBSERVER_PATH);
    ASSERT_TRUE(server);
    const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  static IqemJob* NewJob() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(kQuillboxJob1ProgId).c_str(), &clsid), S_OK);
    // The caller gets the new job's reference, or null after a failed expectation, which does not
    // end the test by itself.
    IqemJob* job = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, reinterpret_cast<void**>(&job)),
              S_OK);
    return job;
  }
};

std::string Text(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

TEST_F(PdfWrapJob, ReadsAndWritesTextsThroughTheOwnedJobFirst) {
  IqemJob* lent = NewJob();
  ASSERT_TRUE(lent);
  qem::pdf::CqemWrapIqemJob wrapper;
  wrapper.borrowed = lent;
  wrapper.owned = NewJob();
  CqemString value;
  value.SetText("Müller (Test)");
  EXPECT_TRUE(CqemSucceeded(wrapper.SetString(0x80001110u, value, 0)));
  CqemString back;
  EXPECT_EQ(wrapper.GetString(0x80001110u, back), QEM_S_OK);
  EXPECT_EQ(Text(back), "Müller (Test)");

  qem::pdf::CqemWrapIqemJob onlyLent;
  onlyLent.borrowed = lent;
  // The owned job took the write; the lent one has no such property.
  EXPECT_FALSE(CqemSucceeded(onlyLent.GetString(0x80001110u, back)));
  // GetString empties its output first, so the text read before is gone after a failure too.
  EXPECT_EQ(back.GetLength(), 0u);

  CqemString bytes;
  // The bytes 01 FF 10 split into the six-bit groups 0, 31, 60 and 16, which base64 writes as A,
  // f, 8 and Q.
  ASSERT_EQ(bytes.SetBytes("\x01\xff\x10", 3), 1u);
  EXPECT_TRUE(CqemSucceeded(onlyLent.SetString(0x80001320u, bytes, 1)));
  EXPECT_EQ(onlyLent.GetString(0x80001320u, back), QEM_S_OK);
  EXPECT_EQ(Text(back), "Af8Q");
  // No wrapper releases the borrowed job, so the test gives back the reference itself.
  lent->Release();
}

TEST_F(PdfWrapJob, WithoutAJobOrWithANumberProperty) {
  qem::pdf::CqemWrapIqemJob none;
  CqemString text;
  EXPECT_EQ(none.GetString(1, text), QEM_E_NULL_POINTER);
  EXPECT_EQ(none.SetString(1, text, 0), QEM_E_NULL_POINTER);

  qem::pdf::CqemWrapIqemJob wrapper;
  wrapper.owned = NewJob();
  VARIANT id;
  id.vt = VT_I4;
  id.lVal = 0x80000400;
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 30;
  LONG result = 0;
  // The number goes in past the wrapper, which writes texts only; reading it as text must then
  // fail on its type.
  ASSERT_EQ(wrapper.owned->SetData(id, number, 0, &result), S_OK);
  EXPECT_EQ(wrapper.GetString(0x80000400u, text), QEM_E_INVALID_PARAMETER);
}

}  // namespace
