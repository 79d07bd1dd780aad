// CqemJobChallenge on a job that records what it is given: the challenge first, the module
// handle after it, and the answer of GetData equal to what the job carries.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "p11/challenge/job_challenge.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace {

class RecordingJob final : public IqemJob {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT SetJob(VARIANT, LONG, LONG* r) override { *r = 0x21000001; return S_OK; }
  HRESULT SetData(VARIANT id, VARIANT value, LONG, LONG* r) override {
    order.push_back(static_cast<DWORD>(id.lVal));
    if (value.vt == VT_BSTR)
      texts[static_cast<DWORD>(id.lVal)].assign(value.bstrVal, SysStringLen(value.bstrVal));
    else
      numbers[static_cast<DWORD>(id.lVal)] = value.lVal;
    *r = refuse ? static_cast<LONG>(0xE100FFF1u) : 0x21000001;
    return S_OK;
  }
  HRESULT DoJob(VARIANT, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetData(VARIANT, LONG, VARIANT*, LONG*) override { return E_NOTIMPL; }
  HRESULT CloseJob(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT ClearData(VARIANT, LONG, LONG*) override { return E_NOTIMPL; }

  std::vector<DWORD> order;
  std::map<DWORD, std::u16string> texts;
  std::map<DWORD, LONG> numbers;
  bool refuse = false;
};

TEST(JobChallenge, AttachesChallengeThenModule) {
  CqemJobChallenge challenge;
  RecordingJob job;
  const auto module = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x1234));
  EXPECT_EQ(challenge.AttachChallenge(nullptr, module), 0xE100FFFCu);
  EXPECT_EQ(challenge.AttachChallenge(&job, nullptr), 0xE100FFFCu);
  EXPECT_TRUE(job.order.empty());
  ASSERT_EQ(challenge.AttachChallenge(&job, module), 0x21000001u);
  ASSERT_EQ(job.order, (std::vector<DWORD>{0x90030009u, 0x9003000Au}));
  EXPECT_EQ(job.numbers[0x9003000Au], 0x1234);
  const std::u16string sent = job.texts[0x90030009u];
  EXPECT_EQ(sent.size(), 28u);

  VARIANT answer;
  VariantInit(&answer);
  ASSERT_EQ(challenge.AnswerChallenge(&answer), 0x21000001u);
  ASSERT_EQ(answer.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(answer.bstrVal, SysStringLen(answer.bstrVal)), sent);
  // Read once: the next answer is another value.
  ASSERT_EQ(challenge.AnswerChallenge(&answer), 0x21000001u);
  EXPECT_NE(std::u16string(answer.bstrVal, SysStringLen(answer.bstrVal)), sent);
  VariantClear(&answer);
  EXPECT_EQ(challenge.AnswerChallenge(nullptr), 0xE100FFFCu);
}

// A job that refuses the challenge gets no module handle; the caller carries on.
TEST(JobChallenge, RefusedChallengeSendsNoModule) {
  CqemJobChallenge challenge;
  RecordingJob job;
  job.refuse = true;
  EXPECT_EQ(challenge.AttachChallenge(&job, reinterpret_cast<HMODULE>(std::uintptr_t{1})),
            0x21000001u);
  EXPECT_EQ(job.order, (std::vector<DWORD>{0x90030009u}));
}

}  // namespace
