// qem::pdf::CqemServerJob: jobs on the job server's job objects.
#include "pdf/services/server_job.h"

#include "core/base/result_codes.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/owned_variant.h"

namespace qem::pdf {

namespace {

// What a call answers: the stored result, or 0xE100FFFF when the call itself failed. Callers
// make the call first: the result is read after it.
DWORD Stored(HRESULT hr, LONG result) noexcept {
  return FAILED(hr) ? QEM_E_EXCEPTION : static_cast<DWORD>(result);
}

}  // namespace

CqemServerJob::~CqemServerJob() {
  if (m_open) {
    LONG result = 0;
    (void)m_job->CloseJob(0, &result);
  }
}

bool CqemServerJob::Create() noexcept {
  return SUCCEEDED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_ALL, IID_IqemJob, m_job.PutVoid())) &&
         m_job;
}

DWORD CqemServerJob::Open(DWORD jobId) noexcept {
  if (!m_job) return QEM_E_NULL_POINTER;
  platform::OwnedVariant id(static_cast<LONG>(jobId));
  LONG result = 0;
  const HRESULT hr = m_job->SetJob(*id.Ptr(), 0, &result);
  const DWORD stored = Stored(hr, result);
  m_open = CqemSucceeded(stored);
  return stored;
}

DWORD CqemServerJob::PutText(DWORD item, const std::string& text) {
  CqemString value;
  if (value.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) return QEM_E_MEMORY;
  return Wrapper().SetString(item, value, 0);
}

DWORD CqemServerJob::PutNumber(DWORD item, LONG number) noexcept {
  if (!m_job) return QEM_E_NULL_POINTER;
  platform::OwnedVariant id(static_cast<LONG>(item));
  platform::OwnedVariant value(number);
  LONG result = 0;
  const HRESULT hr = m_job->SetData(*id.Ptr(), *value.Ptr(), 0, &result);
  return Stored(hr, result);
}

DWORD CqemServerJob::Run(LONG flags) noexcept {
  if (!m_job) return QEM_E_NULL_POINTER;
  platform::OwnedVariant none;
  LONG result = 0;
  const HRESULT hr = m_job->DoJob(*none.Ptr(), flags, &result);
  return Stored(hr, result);
}

DWORD CqemServerJob::RunWithJobId(DWORD jobId, LONG flags) noexcept {
  if (!m_job) return QEM_E_NULL_POINTER;
  platform::OwnedVariant id(static_cast<LONG>(jobId));
  LONG result = 0;
  const HRESULT hr = m_job->DoJob(*id.Ptr(), flags, &result);
  return Stored(hr, result);
}

bool CqemServerJob::GetText(DWORD item, CqemString& out) { return Wrapper().GetString(item, out) == QEM_S_OK; }

bool CqemServerJob::GetNumber(DWORD item, LONG& out) noexcept {
  if (!m_job) return false;
  platform::OwnedVariant id(static_cast<LONG>(item));
  platform::OwnedVariant value;
  LONG result = 0;
  const HRESULT hr = m_job->GetData(*id.Ptr(), 0, value.Ptr(), &result);
  if (FAILED(hr) || !CqemSucceeded(static_cast<DWORD>(result))) return false;
  if (value->vt == VT_I4) {
    out = value->lVal;
  } else if (value->vt == VT_UI4) {
    out = static_cast<LONG>(value->ulVal);
  } else {
    return false;
  }
  return true;
}

CqemWrapIqemJob& CqemServerJob::Wrapper() {
  m_wrapper.borrowed = m_job.Get();
  return m_wrapper;
}

CqemApartmentScope::CqemApartmentScope() noexcept : m_entered(SUCCEEDED(CoInitialize(nullptr))) {}

CqemApartmentScope::~CqemApartmentScope() {
  if (m_entered) CoUninitialize();
}

}  // namespace qem::pdf
