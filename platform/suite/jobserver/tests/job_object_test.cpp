// Quillbox.Job1 created by ProgID: its properties, the job id, the job's life and the road to a kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/semx_interface.h"
#include "platform/suite/status.h"

namespace {

using platform::ComPtr;

constexpr LONG kNoKernel = static_cast<LONG>(0xE100FFF2u);

VARIANT I4(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

class JobServer : public ::testing::Test {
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

  static ComPtr<IqemJob> Create(const char* progId) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(progId).c_str(), &clsid), S_OK) << progId;
    ComPtr<IqemJob> job;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, job.PutVoid()),
              S_OK);
    return job;
  }
};

TEST_F(JobServer, BothProgIdsNameTheClassAndItsObjectsAnswerIqemJob) {
  for (const char* progId : {kQuillboxJob1ProgId, kQuillboxJob1VersionProgId}) {
    SCOPED_TRACE(progId);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(progId).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QuillboxJob1);
  }
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(job.As(&dispatch), S_OK);
  ComPtr<IqemJob> again;
  ASSERT_EQ(dispatch.As(&again), S_OK);
  EXPECT_EQ(again.Get(), job.Get());
}

TEST_F(JobServer, KeepsNumberedPropertiesAndTheJobId) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  VARIANT value;
  VariantInit(&value);

  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kBadInput) << "no job id before SetJob";

  ASSERT_EQ(job->SetJob(I4(0x2000), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 0x2000u);
  ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kNotAllowed) << "one job per object";

  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"first");
  ASSERT_EQ(job->SetData(I4(static_cast<LONG>(0x80001030u)), text, 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk);
  VariantClear(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"second");
  ASSERT_EQ(job->SetData(I4(static_cast<LONG>(0x80001030u)), text, 0, &result), S_OK);
  VariantClear(&text);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(0x80001030u)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"second") << "a property set again is replaced";

  VARIANT badId;
  badId.vt = VT_BSTR;
  badId.bstrVal = SysAllocString(u"0x80001030");
  ASSERT_EQ(job->GetData(badId, 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kBadInput);
  EXPECT_EQ(value.vt, VT_EMPTY) << "the out value is cleared first";
  VariantClear(&badId);

  ASSERT_EQ(job->ClearData(I4(0), 0, &result), S_OK);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(0x80001030u)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kBadInput);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk) << "ClearData keeps the job id";

  ASSERT_EQ(job->CloseJob(0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kBadInput);
  ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), platform::suite::kOk)
      << "a closed job makes room for the next";
  VariantClear(&value);
}

TEST_F(JobServer, DoJobWithoutAKernelInTheProcessAnswersNotAvailable) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1VersionProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  ASSERT_EQ(job->SetJob(I4(0x2000), 0, &result), S_OK);
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(job->DoJob(empty, 0, &result), S_OK);
  EXPECT_EQ(result, kNoKernel);
}

// The road from another process: the kernel reaches the job object through Invoke alone.
TEST_F(JobServer, InvokeAnswersTheSixMethodsByTheirSlotOrder) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  VARIANT value;
  VariantInit(&value);
  auto call = [&](DISPID id, std::vector<VARIANT> args) {  // first argument first
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return job->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  };
  VARIANT resultRef;
  resultRef.vt = VT_BYREF | VT_I4;
  resultRef.plVal = &result;
  VARIANT valueRef;
  valueRef.vt = VT_BYREF | VT_VARIANT;
  valueRef.pvarVal = &value;
  using namespace platform::jobs;
  struct Step {
    const char* name;
    DISPID id;
    std::vector<VARIANT> args;
    DWORD expected;
  };
  const Step kSteps[] = {
      {"SetJob", kJobSetJob, {I4(0x3202), I4(0), resultRef}, platform::suite::kOk},
      {"SetData", kJobSetData, {I4(0x80001110), I4(7), I4(0), resultRef}, platform::suite::kOk},
      {"GetData", kJobGetData, {I4(0x80001110), I4(0), valueRef, resultRef}, platform::suite::kOk},
      {"ClearData", kJobClearData, {I4(0), I4(0), resultRef}, platform::suite::kOk},
      {"GetData after ClearData", kJobGetData, {I4(0x80001110), I4(0), valueRef, resultRef},
       platform::suite::kBadInput},
      {"CloseJob", kJobCloseJob, {I4(0), resultRef}, platform::suite::kOk},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    result = 0;
    ASSERT_EQ(call(step.id, step.args), S_OK);
    EXPECT_EQ(static_cast<DWORD>(result), step.expected);
    if (step.id == kJobGetData && step.expected == platform::suite::kOk) {
      EXPECT_EQ(value.vt, VT_I4);
      EXPECT_EQ(value.lVal, 7);
    }
  }
  EXPECT_EQ(call(kJobSetJob, {I4(1), resultRef}), DISP_E_BADPARAMCOUNT);
  VariantClear(&value);
}

TEST_F(JobServer, UnregisteringRemovesBothProgIds) {
  const HMODULE server = GetModuleHandleA(QEM_JOBSERVER_PATH);
  ASSERT_TRUE(server);
  const auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllUnregisterServer"));
  const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
  ASSERT_TRUE(unreg && reg);
  ASSERT_EQ(unreg(), S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job1.1", &clsid), CO_E_CLASSSTRING);
  ASSERT_EQ(reg(), S_OK);
}

}  // namespace
