// qem::pdf::CqemServerJob: jobs on the job server's job objects.
#include "pdf/services/server_job.h"

#include "core/base/result_codes.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/owned_variant.h"

namespace qem::pdf {

namespace {

// What a call answers: the stored result, or 0xE100FFFF when the call itself failed.
DWORD Stored(const CqemJobServerStep& step) noexcept {
  return FAILED(step.hr) ? QEM_E_EXCEPTION : static_cast<DWORD>(step.result);
}

}  // namespace

CqemServerJob::~CqemServerJob() = default;

bool CqemServerJob::Create() noexcept {
  return SUCCEEDED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_ALL, IID_IqemJob,
                                    m_run.Object().PutVoid())) &&
         m_run.Job();
}

DWORD CqemServerJob::Open(DWORD jobId) noexcept {
  if (!m_run.Job()) return QEM_E_NULL_POINTER;
  return Stored(m_run.Open(jobId));
}

DWORD CqemServerJob::PutText(DWORD item, const std::string& text) {
  CqemString value;
  // SetBytes reports success as 1, not as a result code, hence the comparison with 1.
  if (value.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) return QEM_E_MEMORY;
  return Wrapper().SetString(item, value, 0);
}

DWORD CqemServerJob::PutNumber(DWORD item, LONG number) noexcept {
  if (!m_run.Job()) return QEM_E_NULL_POINTER;
  const platform::OwnedVariant value(number);
  return Stored(m_run.Put(item, value.Get()));
}

DWORD CqemServerJob::Run(LONG flags) noexcept {
  if (!m_run.Job()) return QEM_E_NULL_POINTER;
  const platform::OwnedVariant none;
  return Stored(m_run.Run(none.Get(), flags));
}

DWORD CqemServerJob::RunWithJobId(DWORD jobId, LONG flags) noexcept {
  if (!m_run.Job()) return QEM_E_NULL_POINTER;
  // An id above 0x7FFFFFFF turns negative here but keeps its 32 bits.
  const platform::OwnedVariant id(static_cast<LONG>(jobId));
  return Stored(m_run.Run(id.Get(), flags));
}

// Only QEM_S_OK counts as found; any other result, even another success code, answers false.
bool CqemServerJob::GetText(DWORD item, CqemString& out) { return Wrapper().GetString(item, out) == QEM_S_OK; }

bool CqemServerJob::GetNumber(DWORD item, LONG& out) noexcept {
  if (!m_run.Job()) return false;
  platform::OwnedVariant value;
  const CqemJobServerStep step = m_run.Get(item, value);
  // The call can succeed while the stored result reports a failure, so both are checked before out
  // is touched.
  if (FAILED(step.hr) || !CqemSucceeded(static_cast<DWORD>(step.result))) return false;
  if (value->vt == VT_I4) {
    out = value->lVal;
  } else if (value->vt == VT_UI4) {
    // The bits are kept, not the value: 0xFFFFFFFF comes out as -1.
    out = static_cast<LONG>(value->ulVal);
  } else {
    return false;
  }
  return true;
}

CqemWrapIqemJob& CqemServerJob::Wrapper() {
  // Set again on each use, because Create can give m_run a job object after the wrapper was built.
  // The wrapper only borrows the pointer; m_run, declared before it, outlives it.
  m_wrapper.borrowed = m_run.Job();
  return m_wrapper;
}

// CoInitialize also succeeds (S_FALSE) on a thread already in the same kind of apartment, and that
// call needs its CoUninitialize too. When it fails, as for a thread in another kind of apartment,
// the destructor must not uninitialise what this scope never entered.
CqemApartmentScope::CqemApartmentScope() noexcept : m_entered(SUCCEEDED(CoInitialize(nullptr))) {}

CqemApartmentScope::~CqemApartmentScope() {
  if (m_entered) CoUninitialize();
}

}  // namespace qem::pdf
