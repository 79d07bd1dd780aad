// The entrance of the job exports: what is refused before a kernel body runs.
#include "kernel/frame/kernel_entrance.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/frame/job_dispatcher.h"
#include "kernel/frame/kernel_bodies.h"
#include "platform/automation/com_ptr.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/thread.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

bool IsRefusedId(const VARIANT& v, DWORD refusedBit) noexcept {
  return (v.vt != VT_I2 && v.vt != VT_I4) || (qem::kernel::DataIdOf(v) & refusedBit);
}

// The signing and card jobs, which wait while the XML signature job runs.
bool WaitsForXmlSigning(DWORD id) noexcept {
  constexpr DWORD kJobs[] = {
      QEMJOB_JOB_SIGNFILE,         QEMJOB_JOB_SIGN_DIGEST,     QEMJOB_JOB_SIGNDATA,
      QEMJOB_JOB_SIGNXML,          QEMJOB_JOB_SIGNDIGEST_AUTH, QEMJOB_JOB_TIMESTAMPFILE,
      QEMJOB_JOB_GETTSP,           QEMJOB_JOB_ENVELOPEDATA,    QEMJOB_JOB_DEVELOPEFILE,
      QEMJOB_JOB_SIGGSIGNATURE,    QEMJOB_JOB_SCT_TRANSMIT,    QEMJOB_JOB_SC_TRANSMIT,
      QEMJOB_JOB_SC_TRANSMITLIST,  QEMJOB_JOB_SC_READBINARY,   QEMJOB_JOB_SC_READOBJECT,
      QEMJOB_JOB_CHECKPIN,         QEMJOB_JOB_VERIFYPIN,       QEMJOB_JOB_CHANGEPIN};
  for (DWORD job : kJobs)
    if (id == job) return true;
  return false;
}

}  // namespace

CqemExportOutcome CqemEntranceSetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId,
                                      const VARIANT& vValue, LONG lFlags) {
  if (IsRefusedId(vDataId, kQemSetDataRefusedBit))
    return {QEM_E_NOT_INITIALIZED, CqemExportAnswer::Returned};
  return {CqemKernelSetData(sem, hJob, vDataId, vValue, lFlags)};
}

CqemExportOutcome CqemEntranceGetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, LONG lFlags,
                                      VARIANT* pvValue) {
  if (IsRefusedId(vDataId, kQemGetDataRefusedBit))
    return {QEM_E_NOT_INITIALIZED, CqemExportAnswer::Returned};
  return {CqemKernelGetData(sem, hJob, vDataId, lFlags, pvValue)};
}

CqemExportOutcome CqemEntranceDoJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags) {
  if (vJob.vt != VT_DISPATCH || !vJob.pdispVal)
    return {QEM_E_FAILURE, CqemExportAnswer::StoredAndReturned};
  platform::ComPtr<IqemJob> object;
  if (FAILED(vJob.pdispVal->QueryInterface(IID_IqemJob, object.PutVoid())) || !object) {
    sem.SetStopping();
    return {QEM_E_FAILURE, CqemExportAnswer::Returned};
  }
  // The job object is asked for its id once; the dispatcher takes the wrapper that carries it.
  CqemWrapIqemJob wrapper(object.Get());
  CqemJobObjectId read;
  read.job = &wrapper;
  CqemReadJobObjectId(*object, read);
  DWORD id = read.number;
  if (!read.numberRead) {
    id = 0;
    if (const auto job = sem.FindJob(hJob)) id = job->m_dwJobId;
  }
  char line[64];
  std::snprintf(line, sizeof line, "Requested Job: 0x%X [thread %u]", static_cast<unsigned>(id),
                static_cast<unsigned>(GetCurrentThreadId()));
  CqemKernelLog().WriteLine(line);
  if (sem.m_bXmlSigning && WaitsForXmlSigning(id))
    return {QEM_E_NOT_INITIALIZED, CqemExportAnswer::Returned};
  return {CqemKernelDoJob(sem, hJob, vJob, lFlags, &read)};
}
