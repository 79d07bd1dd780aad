// The two roads: the kernel library's sem_DoJob when loaded here, else the host's IqemSEMx::DoJob.
#include "platform/suite/jobserver/kernel_road.h"

#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/suite/jobserver/job_proxies.h"
#include "platform/suite/jobserver/semx_interface.h"

namespace platform {
namespace {

constexpr DWORD kKernelNotAvailable = 0xE100FFF2u;
// Marks a call about the host or its job objects: the kernel takes the job id from the job
// object (its job dispatcher), not from a kernel job handle.
constexpr LONG kJobObjectRoad = 0x40000000;

using KernelDoJob = DWORD (*)(LONG hJob, VARIANT vJob, LONG lFlags, LONG* plResult);

VARIANT AsDispatch(IqemJob& job) noexcept {
  VARIANT jobObject;
  jobObject.vt = VT_DISPATCH;
  jobObject.pdispVal = &job;  // the caller's reference keeps it alive for the call
  return jobObject;
}

DWORD InProcess(KernelDoJob doJob, IqemJob& job, LONG flags) noexcept {
  LONG result = static_cast<LONG>(kKernelNotAvailable);
  const DWORD refused = doJob(0, AsDispatch(job), flags | kJobObjectRoad, &result);
  // A refusal at the entrance comes back as the function's result and leaves *plResult alone.
  return refused ? refused : static_cast<DWORD>(result);
}

DWORD ThroughHost(IqemJob& job, LONG flags, ComPtr<IqemSEMx>& host) noexcept {
  if (FAILED(jobs::RegisterJobInterfaces())) return kKernelNotAvailable;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool kept = static_cast<bool>(host);
    // By CLSID: the host's own registration writes no ProgID.
    if (!kept && (FAILED(CoCreateInstance(CLSID_qemSEMx, nullptr, CLSCTX_LOCAL_SERVER,
                                          IID_IqemSEMx, host.PutVoid())) ||
                  !host)) {
      host = nullptr;
      return kKernelNotAvailable;
    }
    // The host stores the kernel's refusals in *plResult itself.
    LONG result = static_cast<LONG>(QEM_E_EXCEPTION);
    const HRESULT hr = host->DoJob(0, AsDispatch(job), flags | kJobObjectRoad, &result);
    if (SUCCEEDED(hr)) return static_cast<DWORD>(result);
    host = nullptr;
    // A kept object whose host has ended: the job never reached a kernel, so a fresh host may
    // run it.
    if (!kept || hr != RPC_E_DISCONNECTED) return QEM_E_EXCEPTION;
  }
  return QEM_E_EXCEPTION;
}

}  // namespace

DWORD HandJobToKernel(IqemJob& job, LONG flags, ComPtr<IqemSEMx>& host) noexcept {
  // Never loads a kernel of its own: only the kernel its host started can run the job.
  if (const HMODULE kernel = GetModuleHandleA("qemSEMk")) {
    if (const auto doJob = reinterpret_cast<KernelDoJob>(GetProcAddress(kernel, "sem_DoJob")))
      return InProcess(doJob, job, flags);
  }
  return ThroughHost(job, flags, host);
}

}  // namespace platform
