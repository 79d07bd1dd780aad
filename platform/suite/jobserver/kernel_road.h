// The road of a job object to the kernel: in-process, to the kernel library loaded here.
//
// The kernel host program with its local server comes later; until then a job object reaches
// a kernel only when the kernel library is loaded in the caller's process (a test host, or a
// host that embeds the kernel).
#pragma once

#include "platform/suite/jobserver/job_interface.h"

namespace platform {

// Runs the job on the kernel's job entrance with the job object in the job position (the road
// of jobs from job objects) and answers its status; 0xE100FFF2 when no kernel is loaded.
DWORD HandJobToKernel(IqemJob& job, LONG flags) noexcept;

}  // namespace platform
