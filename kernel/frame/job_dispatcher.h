// The job dispatcher: a job's road to its worker, by the job table.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemSEM;

// Runs the job of a DoJob call and answers its status. With flag 0x40000000 the handle
// position carries a job id for CqemKernelDispatchJob. Otherwise hJob is a kernel job object
// (0: 0xE100FFFC; unknown: 0xE100FFFE) whose flags become vJob's number (VT_I2, VT_I4) or
// lFlags, run on road R; ids without a road-R row answer 0.
DWORD CqemKernelRunJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags);

// Road D. Job id 0x100F: the kernel's exit, 0x21000001. 0x1200: the document module's DoJob
// when it is bound (its result when the call answered above 0, else 0), 0 when it is not.
// Other non-zero ids: 0xE100FFFC. Id 0: vJob is a job object (VT_DISPATCH answering IqemJob
// with a job id in item 0xF0030001, else 0xE100FFFC) whose id's row runs with the call's
// flags; an id of no road-D row answers 0xE100FFF0. Worker failures pass through; exceptions
// reach the caller's guard, with the XML-signing mark of job 0x2008 cleared.
DWORD CqemKernelDispatchJob(CqemSEM& sem, DWORD jobId, const VARIANT& vJob, LONG lFlags);
