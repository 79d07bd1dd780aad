// The job runner of the modules that open kernel jobs through the job server.
#include "p11/challenge/challenged_job.h"

#include <new>

#include "p11/challenge/job_challenge.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/contract/result_codes.h"
#include "platform/os/text.h"

namespace {

constexpr DWORD kJobContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// This module's reading of a step: the failed HRESULT, else QEM_S_OK or the stored failure.
DWORD StepResult(const CqemJobServerStep& step) noexcept {
  if (step.hr < 0) return static_cast<DWORD>(step.hr);
  return CqemSucceeded(step.result) ? QEM_S_OK : static_cast<DWORD>(step.result);
}

}  // namespace

HRESULT CqemCreateJobObject(platform::ComPtr<IqemJob>& out) noexcept {
  out.Reset();
  HRESULT hr = CoCreateInstance(CLSID_QuillboxJob, nullptr, kJobContext, IID_IqemJob,
                                out.PutVoid());
  if (SUCCEEDED(hr) && out) return hr;
  out.Reset();
  hr = CoCreateInstance(CLSID_QuillboxJob1, nullptr, kJobContext, IID_IqemJob, out.PutVoid());
  if (SUCCEEDED(hr) && !out) hr = E_POINTER;
  return hr;
}

platform::OwnedVariant CqemTextVariant(std::string_view text) {
  platform::OwnedVariant v;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!v->bstrVal) throw std::bad_alloc();
  v->vt = VT_BSTR;
  return v;
}

std::string CqemVariantText(const VARIANT& value) {
  if (value.vt == VT_BSTR && value.bstrVal)
    return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  if (value.vt == VT_I4) return std::to_string(value.lVal);
  return {};
}

CqemChallengedJob::~CqemChallengedJob() { Close(); }

bool CqemChallengedJob::Create() noexcept {
  (void)CoInitialize(nullptr);
  if (m_run.Job()) return true;
  return SUCCEEDED(CqemCreateJobObject(m_run.Object())) && m_run.Job();
}

DWORD CqemChallengedJob::Open(DWORD job, bool attachChallenge) noexcept {
  if (!Create()) return 0;
  const DWORD set = StepResult(m_run.Open(job));
  if (set != QEM_S_OK) return set;
  return attachChallenge ? Challenge() : QEM_S_OK;
}

DWORD CqemChallengedJob::Challenge() noexcept {
  return m_run.AttachCaller({m_caller, [](IqemJob* job, HMODULE module) noexcept {
                               return CqemTheJobChallenge().AttachChallenge(job, module);
                             }});
}

DWORD CqemChallengedJob::Put(DWORD id, const VARIANT& value) noexcept { return StepResult(m_run.Put(id, value)); }

DWORD CqemChallengedJob::PutNumber(DWORD id, LONG number) noexcept {
  return Put(id, platform::OwnedVariant(number).Get());
}

DWORD CqemChallengedJob::PutText(DWORD id, std::string_view text) noexcept {
  try {
    return Put(id, CqemTextVariant(text).Get());
  } catch (const std::bad_alloc&) {
    return 0xE100FFFA;
  }
}

DWORD CqemChallengedJob::Run(LONG flags) noexcept {
  const platform::OwnedVariant none;
  return StepResult(m_run.Run(none.Get(), flags));
}

DWORD CqemChallengedJob::Get(DWORD id, platform::OwnedVariant& out) noexcept { return StepResult(m_run.Get(id, out)); }

DWORD CqemChallengedJob::GetText(DWORD id, std::string& out) noexcept {
  out.clear();
  platform::OwnedVariant value;
  const DWORD got = Get(id, value);
  if (got != QEM_S_OK) return got;
  try {
    out = CqemVariantText(value.Get());
  } catch (const std::bad_alloc&) {
    return 0xE100FFFA;
  }
  return got;
}

void CqemChallengedJob::Close() noexcept { m_run.Close(); }
