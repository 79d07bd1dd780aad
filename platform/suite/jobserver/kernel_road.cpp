// The in-process road: the kernel library's sem_DoJob, found among the libraries already loaded.
#include "platform/suite/jobserver/kernel_road.h"

#include "platform/os/library.h"

namespace platform {
namespace {

constexpr DWORD kKernelNotAvailable = 0xE100FFF2u;
// Marks a call about the host or its job objects: the kernel takes the job id from the job
// object (its job dispatcher), not from a kernel job handle.
constexpr LONG kJobObjectRoad = 0x40000000;

using KernelDoJob = DWORD (*)(LONG hJob, VARIANT vJob, LONG lFlags, LONG* plResult);

}  // namespace

DWORD HandJobToKernel(IqemJob& job, LONG flags) noexcept {
  // Never loads a kernel of its own: only the kernel its host started can run the job.
  const HMODULE kernel = GetModuleHandleA("qemSEMk");
  if (!kernel) return kKernelNotAvailable;
  const auto doJob = reinterpret_cast<KernelDoJob>(GetProcAddress(kernel, "sem_DoJob"));
  if (!doJob) return kKernelNotAvailable;
  VARIANT jobObject;
  jobObject.vt = VT_DISPATCH;
  jobObject.pdispVal = &job;  // the caller's reference keeps it alive for the call
  LONG result = static_cast<LONG>(kKernelNotAvailable);
  const DWORD refused = doJob(0, jobObject, flags | kJobObjectRoad, &result);
  // A refusal at the entrance comes back as the function's result and leaves *plResult alone.
  return refused ? refused : static_cast<DWORD>(result);
}

}  // namespace platform
