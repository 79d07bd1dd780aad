// qem4TSP0: the time-stamp front: resolves the authority by qem4TSP0.ini, binds the module that
// serves it for the job step and forwards the job to it.
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsa_resolver.h"
#include "modules/timestamp/common/tsp_front.h"
#include "modules/timestamp/common/tsp_front_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "modules/timestamp/common/tsp_settings.h"

namespace {

// Jobs 0x2011 and 0x2012 forward; job 0x2013 only resolves and binds.
DWORD RunFrontJob(CqemTspFrontJob& job) {
  const std::string& folder = CqemTspModule().Folder();
  const CqemTspSettings settings(folder);
  std::string moduleName;
  const DWORD resolved = ResolveTsa(job, settings, moduleName);
  if (!CqemSucceeded(resolved)) return resolved;
  CqemModule module;
  const DWORD bound = BindTspModule(folder, moduleName, module);
  DWORD result = bound;
  if (CqemSucceeded(bound) && job.m_dwJobId != QEMJOB_JOB_CHECKTSA)
    result = ForwardTspJob(job, module);
  // Nothing of the time-stamp module outlives the job step: finalize and free the library.
  if (module.m_bLoaded) static_cast<void>(module.Unload());
  return result;
}

constexpr CqemTspFrontKind kKind{"qem4TSP0.dll", "TSP0", true, &RunFrontJob};

}  // namespace

QEM_TSP_FRONT_EXPORTS(kKind)
