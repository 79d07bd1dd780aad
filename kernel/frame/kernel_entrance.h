// The checks of the job exports before the kernel bodies: refused data ids, the job object of
// sem_DoJob and the jobs that wait while the XML signature job runs.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemSEM;

// How an export answers: the status stored through plResult (the export returns 0), returned
// with plResult untouched, or both.
enum class CqemExportAnswer { Stored, Returned, StoredAndReturned };

struct CqemExportOutcome {
  DWORD status;
  CqemExportAnswer answer = CqemExportAnswer::Stored;
};

// Returned 0xE100FFF1 for a data id that is neither VT_I2 nor VT_I4 or has bit 0x20000000;
// else CqemKernelSetData, stored.
CqemExportOutcome CqemEntranceSetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId,
                                      const VARIANT& vValue, LONG lFlags);
// The same with bit 0x10000000; else CqemKernelGetData, stored.
CqemExportOutcome CqemEntranceGetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, LONG lFlags,
                                      VARIANT* pvValue);
// vJob no job object: 0xE100F000 stored and returned. A job object without IqemJob: the
// stopping state, 0xE100F000 returned. The job id (the object's item 0xF0030001, else hJob's)
// is logged; while the XML signature job runs, signing and card jobs are returned 0xE100FFF1.
// Else CqemKernelDoJob, stored. The job object's exceptions pass to the caller's guard.
CqemExportOutcome CqemEntranceDoJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags);
