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
#include "platform/os/thread.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

bool IsRefusedId(const VARIANT& v, DWORD refusedBit) noexcept {
  return (v.vt != VT_I2 && v.vt != VT_I4) || (qem::kernel::DataIdOf(v) & refusedBit);
}

// The signing and card jobs, which wait while the XML signature job runs.
bool WaitsForXmlSigning(DWORD id) noexcept {
  constexpr DWORD kJobs[] = {0x2000, 0x2001, 0x2006, 0x2008,     0x200F,     0x2011,
                             0x2012, 0x2302, 0x2401, 0x2501,     0x4105,     0x4206,
                             0x4207, 0x4208, 0x4209, 0x01000201, 0x01000202, 0x01000203};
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
