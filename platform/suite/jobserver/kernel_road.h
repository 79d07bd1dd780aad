// The road of a job object to the kernel: in-process when the kernel library is loaded here,
// else through the kernel host's local server.
#pragma once

#include "platform/automation/com_ptr.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/semx_interface.h"

namespace platform {

// Runs the job on the kernel's job entrance with the job object in the job position (the road
// of jobs from job objects, flag 0x40000000 added) and answers its status. A process that has
// the kernel loaded (the kernel host, a test host) calls it directly; any other creates the
// host's object by CLSID (starting the host when none runs) and calls its DoJob, while the
// kernel there reads and writes the job's items by calling back into this object. 0xE100FFF2
// when neither road is there (no kernel here, the host's class not registered or failing to
// start); a failed call to the host answers 0xE100FFFF. host keeps the host's object between
// jobs of one job object (same apartment); one that fails because its host has gone is made
// anew once.
DWORD HandJobToKernel(IqemJob& job, LONG flags, ComPtr<IqemSEMx>& host) noexcept;

}  // namespace platform
