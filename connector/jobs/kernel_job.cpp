// The kernel job helper on the job server's road; the connection's rules are those of the
// connector's exported calls (job_connection.h).
#include "connector/jobs/kernel_job.h"

#include "connector/connection/job_connection.h"
#include "connector/connection/job_table.h"
#include "connector/connection/variant_text.h"
#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace {

// Opens one job over the shared connection, feeds it items, runs it and reads its answers. The
// constructor does all the opening and leaves the outcome in m_bOpen, so a caller asks IsOpen
// first; Put, Run and Read also refuse by themselves while the job is closed. A step gives back a
// call result and a stored result, and it counts only when both are good. End undoes the opening,
// from the destructor or straight from a constructor whose opening did not count.
bool Counts(HRESULT returned, LONG stored) noexcept {
  return !CqemIsErrorCode(static_cast<DWORD>(returned)) && CqemSucceeded(static_cast<DWORD>(stored));
}

}  // namespace

CqemKernelJob::CqemKernelJob(DWORD job) : m_job(job) {
  CqemJobConnection& c = CqemTheJobConnection();
  if (!IsConnectorJob(job) || !c.BeginJob(platform::NumberVariant(job))) return;
  if (!c.Connect() || !c.IsUsable()) {
    // BeginJob has succeeded by now, so this exit ends the job itself: m_bOpen is still false and
    // the destructor will skip End.
    c.EndJob();
    return;
  }
  m_run.Object() = platform::ComPtr<IqemJob>(c.GetJobObject());
  const CqemJobServerStep opened = m_run.Open(job);
  LONG stored = opened.result;
  // The attach result replaces the one from Open, so a job that opened well still does not count
  // when its caller is refused.
  if (m_run.IsOpen() && CqemCallerModule() && c.MakeSessionNonce())
    stored = static_cast<LONG>(m_run.AttachCaller(CqemJobServerCaller{CqemCallerModule(), &CqemAttachSessionCaller}));
  m_bOpen = Counts(opened.hr, stored);
  // A job the caller check refused is closed again at once.
  if (!m_bOpen) End();
}

CqemKernelJob::~CqemKernelJob() {
  if (m_bOpen) End();
}

void CqemKernelJob::End() noexcept {
  // The run is closed while it still holds the job object; the object is let go before the
  // connection is ended.
  m_run.Close();
  m_run.Object() = nullptr;
  m_bOpen = false;
  CqemJobConnection& c = CqemTheJobConnection();
  c.EndJob();
  if (c.IsUsable()) c.Disconnect();
}

bool CqemKernelJob::Put(DWORD id, const VARIANT& value) {
  if (!m_bOpen || !IsSettableDataId(id, m_job)) return false;
  const CqemJobServerStep step = m_run.Put(id, value);
  return Counts(step.hr, step.result);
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
  if (!m_bOpen) {
    if (stored) *stored = static_cast<LONG>(QEM_E_NO_JOB_SERVER);
    return false;
  }
  // As the connector's DoJob: a signing job refuses negative flags.
  if (flags < 0 && CqemConnectorJobTakes(m_job, kCnnRoadSigning)) {
    // Callers that look only at the stored result need a failure there too, since the job is never
    // run on this path.
    if (stored) *stored = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    return false;
  }
  platform::OwnedVariant parameter;
  if (textParameter) {
    parameter->vt = VT_BSTR;
    parameter->bstrVal = SysAllocString(u"");
  }
  const CqemJobServerStep step = m_run.Run(parameter.Get(), flags);
  if (stored) *stored = step.result;
  return Counts(step.hr, step.result);
}

bool CqemKernelJob::Read(DWORD id, platform::OwnedVariant& out) {
  out.Clear();
  if (!m_bOpen) return false;
  const CqemJobServerStep step = m_run.Get(id, out);
  return Counts(step.hr, step.result);
}

bool CqemKernelJob::ReadText(DWORD id, CqemString& out) {
  platform::OwnedVariant value;
  if (!Read(id, value)) return false;
  out = CqemVariantText(value.Get());
  return true;
}
