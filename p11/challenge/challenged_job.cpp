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

// Call the method first, then pass its result here: the order in which a call's arguments are
// evaluated is not fixed, so the call and its out-parameter never go into one argument list.
DWORD StepResult(HRESULT hr, LONG result) noexcept {
  if (hr < 0) return static_cast<DWORD>(hr);
  return CqemSucceeded(result) ? QEM_S_OK : static_cast<DWORD>(result);
}

platform::OwnedVariant Number(DWORD value) { return platform::OwnedVariant(static_cast<LONG>(value)); }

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
  if (m_job) return true;
  return SUCCEEDED(CqemCreateJobObject(m_job)) && m_job;
}

DWORD CqemChallengedJob::Open(DWORD job, bool attachChallenge) noexcept {
  if (!Create()) return 0;
  LONG result = 0;
  const HRESULT hr = m_job->SetJob(Number(job).Get(), 0, &result);
  const DWORD set = StepResult(hr, result);
  if (set != QEM_S_OK) return set;
  m_open = true;
  return attachChallenge ? Challenge() : QEM_S_OK;
}

DWORD CqemChallengedJob::Challenge() noexcept {
  return CqemTheJobChallenge().AttachChallenge(m_job.Get(), m_caller);
}

DWORD CqemChallengedJob::Put(DWORD id, const VARIANT& value) noexcept {
  LONG result = 0;
  const HRESULT hr = m_job->SetData(Number(id).Get(), value, 0, &result);
  return StepResult(hr, result);
}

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
  platform::OwnedVariant none;
  LONG result = 0;
  const HRESULT hr = m_job->DoJob(none.Get(), flags, &result);
  return StepResult(hr, result);
}

DWORD CqemChallengedJob::Get(DWORD id, platform::OwnedVariant& out) noexcept {
  out.Clear();
  LONG result = 0;
  const HRESULT hr = m_job->GetData(Number(id).Get(), 0, out.Ptr(), &result);
  return StepResult(hr, result);
}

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

void CqemChallengedJob::Close() noexcept {
  if (m_open && m_job) {
    LONG ignored = 0;
    (void)m_job->CloseJob(0, &ignored);
  }
  m_open = false;
}

