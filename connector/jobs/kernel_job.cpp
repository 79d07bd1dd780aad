// The kernel job helper over the job layer's calls (the result is read after each call returned).
#include "connector/jobs/kernel_job.h"

#include "connector/connection/job_connection.h"
#include "connector/connection/variant_text.h"
#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace {

bool Counts(DWORD returned, LONG stored) noexcept {
  return !CqemIsErrorCode(returned) && CqemSucceeded(static_cast<DWORD>(stored));
}

}  // namespace

CqemKernelJob::CqemKernelJob(DWORD job) {
  LONG stored = 0;
  const DWORD returned = JobServerSetJob(platform::NumberVariant(job), 0, &stored);
  m_bOpen = Counts(returned, stored);
}

CqemKernelJob::~CqemKernelJob() {
  if (!m_bOpen) return;
  LONG stored = 0;
  (void)JobServerCloseJob(0, &stored);
}

bool CqemKernelJob::Put(DWORD id, const VARIANT& value) {
  LONG stored = 0;
  VARIANT copy = value;
  const DWORD returned = JobServerSetData(platform::NumberVariant(id), copy, 0, &stored);
  return Counts(returned, stored);
}

bool CqemKernelJob::Put(DWORD id, const CqemString& text) {
  platform::OwnedVariant value;
  CqemSetVariantText(value.Ptr(), text);
  return Put(id, value.Get());
}

bool CqemKernelJob::Put(DWORD id, LONG number) {
  return Put(id, platform::NumberVariant(static_cast<DWORD>(number)));
}

bool CqemKernelJob::Run(LONG flags, LONG* stored, bool textParameter) {
  LONG result = 0;
  platform::OwnedVariant parameter;
  if (textParameter) {
    parameter->vt = VT_BSTR;
    parameter->bstrVal = SysAllocString(u"");
  }
  const DWORD returned = JobServerDoJob(parameter.Get(), flags, &result);
  if (stored) *stored = result;
  return Counts(returned, result);
}

bool CqemKernelJob::Read(DWORD id, platform::OwnedVariant& out) {
  out.Clear();
  LONG stored = 0;
  const DWORD returned = JobServerGetData(platform::NumberVariant(id), 0, out.Ptr(), &stored);
  return Counts(returned, stored);
}

bool CqemKernelJob::ReadText(DWORD id, CqemString& out) {
  platform::OwnedVariant value;
  if (!Read(id, value)) return false;
  out = CqemVariantText(value.Get());
  return true;
}
