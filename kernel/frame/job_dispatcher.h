// The job dispatcher: a job's road to its worker, by the job table.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemSEM;
class CqemWrapIqemJob;
class IqemJob;

// A job object's id (item 0xF0030001), read once at the entrance: as a number of any integer
// type (the log line and the wait for the XML signature job), and converted to VT_UI4 (the
// dispatcher's row). The wrapper carries the object and, in m_dwJobId, the converted id.
struct CqemJobObjectId {
  CqemWrapIqemJob* job = nullptr;
  bool numberRead = false;
  DWORD number = 0;
  bool idRead = false;
};

// Reads item 0xF0030001 of the job object once into read (its job stays as it was).
void CqemReadJobObjectId(IqemJob& job, CqemJobObjectId& read);

// Runs the job of a DoJob call and answers its status. With flag 0x40000000 the handle
// position carries a job id for CqemKernelDispatchJob. Otherwise hJob is a kernel job object
// (0: 0xE100FFFC; unknown: 0xE100FFFE) whose flags become vJob's number (VT_I2, VT_I4) or
// lFlags, run on road R; ids without a road-R row answer 0.
// A job object the entrance read is taken from known instead of being queried again.
DWORD CqemKernelRunJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags,
                       const CqemJobObjectId* known = nullptr);

// Road D. Job id 0x100F: the kernel's exit, 0x21000001, or 0xE100F004 while a kernel command
// (one of its dialogs) runs and the kernel therefore goes on. 0x1200: the document module's DoJob
// when it is bound (its result when the call answered above 0, else 0), 0 when it is not.
// Other non-zero ids: 0xE100FFFC. Id 0: vJob is a job object (VT_DISPATCH answering IqemJob
// with a job id in item 0xF0030001, else 0xE100FFFC) whose id's row runs with the call's
// flags; an id of no road-D row answers 0xE100FFF0. Worker failures pass through; exceptions
// reach the caller's guard, with the XML-signing mark of job 0x2008 cleared.
DWORD CqemKernelDispatchJob(CqemSEM& sem, DWORD jobId, const VARIANT& vJob, LONG lFlags,
                            const CqemJobObjectId* known = nullptr);
