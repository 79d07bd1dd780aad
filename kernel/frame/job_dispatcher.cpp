// The two roads of a job: the job object's id through the dispatcher, the kernel job object's own.
#include "kernel/frame/job_dispatcher.h"

#include <cstdint>

#include "kernel/base/fixed_modules.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/frame/job_table.h"
#include "kernel/frame/kernel_exit.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/ui/owner_window_scope.h"

namespace {

// Marks the XML signature job as running for as long as its worker runs.
class XmlSigningMark {
 public:
  explicit XmlSigningMark(CqemSEM& sem) noexcept : m_sem(sem) { m_sem.m_bXmlSigning = 1; }
  ~XmlSigningMark() { m_sem.m_bXmlSigning = 0; }
  XmlSigningMark(const XmlSigningMark&) = delete;
  XmlSigningMark& operator=(const XmlSigningMark&) = delete;

 private:
  CqemSEM& m_sem;
};

DWORD RunWorkerRow(CqemSEM& sem, const CqemJobRow& row, CqemWrapIqemJob& job, LONG flags) {
  // The job's dialogs and boxes that name no window of their own belong to the caller's.
  const platform::ui::OwnerWindowScope owner(
      reinterpret_cast<HWND>(static_cast<std::uintptr_t>(job.GetParentWindow())));
  if (row.dwId == QEMJOB_JOB_SIGNXML) {
    XmlSigningMark mark(sem);
    return sem.RunWorker(row.workerClass, row.kind, job, flags);
  }
  return sem.RunWorker(row.workerClass, row.kind, job, flags);
}

// Road D for a job object whose id was read: its row's worker on the wrapper.
DWORD DispatchRead(CqemSEM& sem, const CqemJobObjectId& read, LONG lFlags) {
  if (!read.idRead) return QEM_E_INVALID_PARAMETER;
  const CqemJobRow* row = CqemFindJobRow(read.job->m_dwJobId);
  if (!row || !(row->roads & kQemRoadDispatch)) return QEM_E_NOT_SUPPORTED;
  if (row->handler == CqemJobHandler::Exit) return CqemKernelExit(sem);
  return RunWorkerRow(sem, *row, *read.job, lFlags);
}

DWORD RunDocumentModule(const VARIANT& vJob) {
  CqemModule& document = CqemKernelFixedModules().Document();
  if (!document.m_bLoaded) return 0;
  LONG result = 0;
  const DWORD rv =
      document.DoJob(static_cast<LONG>(QEMJOB_JOB_IDENTIFYFILE), vJob, kQemHostCallFlag, &result);
  return CqemSucceeded(rv) ? static_cast<DWORD>(result) : 0;
}

}  // namespace

void CqemReadJobObjectId(IqemJob& job, CqemJobObjectId& read) {
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const HRESULT hr = job.GetData(platform::NumberVariant(QEMJOB_NP_JOB_ID), 0, &value, &result);
  if (CqemHostAnswered(hr, result)) {
    read.numberRead = qem::kernel::NumberOf(value, read.number);
    VARIANT converted;
    VariantInit(&converted);
    read.idRead = SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_UI4));
    if (read.idRead && read.job) read.job->m_dwJobId = converted.ulVal;
  }
  VariantClear(&value);
}

DWORD CqemKernelRunJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags,
                       const CqemJobObjectId* known) {
  if (lFlags & kQemHostCallFlag)
    return CqemKernelDispatchJob(sem, static_cast<DWORD>(hJob), vJob, lFlags, known);
  if (!hJob) return QEM_E_INVALID_PARAMETER;
  const auto job = sem.FindJob(hJob);
  if (!job) return QEM_E_BAD_HANDLE;
  if (vJob.vt == VT_I2) {
    job->m_lFlags = vJob.iVal;
  } else if (vJob.vt == VT_I4) {
    job->m_lFlags = vJob.lVal;
  } else {
    job->m_lFlags = lFlags;
  }
  const CqemJobRow* row = CqemFindJobRow(job->m_dwJobId);
  if (!row || !(row->roads & kQemRoadRun)) return 0;
  switch (row->handler) {
    case CqemJobHandler::ProductInfo:
      // The dialog needs the kernel-wide default parent window, which no component sets.
      return QEM_E_EXCEPTION;
    case CqemJobHandler::MessageBox:
      // The control library's box with the job's text and style and its own caption; the
      // button pressed is the job's answer.
      return static_cast<DWORD>(CqemKernelMessageBox(
          job->m_strIn[1].GetText(), static_cast<UINT>(job->m_lNum[2]), nullptr));
    case CqemJobHandler::Worker:
      return RunWorkerRow(sem, *row, *job,
                          row->dwId == QEMJOB_JOB_SIGGSIGNATURE ? job->m_lNum[3] : job->m_lFlags);
    case CqemJobHandler::Exit:
      break;
  }
  return 0;
}

DWORD CqemKernelDispatchJob(CqemSEM& sem, DWORD jobId, const VARIANT& vJob, LONG lFlags,
                            const CqemJobObjectId* known) {
  if (jobId == QEMJOB_JOB_EXIT) return CqemKernelExit(sem);
  if (jobId == QEMJOB_JOB_IDENTIFYFILE) return RunDocumentModule(vJob);
  if (jobId != 0) return QEM_E_INVALID_PARAMETER;

  if (known && known->job) return DispatchRead(sem, *known, lFlags);
  if (vJob.vt != VT_DISPATCH || !vJob.pdispVal) return QEM_E_INVALID_PARAMETER;
  platform::ComPtr<IqemJob> object;
  if (FAILED(vJob.pdispVal->QueryInterface(IID_IqemJob, object.PutVoid())) || !object)
    return QEM_E_INVALID_PARAMETER;
  CqemWrapIqemJob wrapper(object.Get());
  CqemJobObjectId read;
  read.job = &wrapper;
  CqemReadJobObjectId(*object, read);
  return DispatchRead(sem, read, lFlags);
}
