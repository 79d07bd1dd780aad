// The one guard of a token module's exports and their host DoJob, shared by the four modules.
#pragma once

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/os/types.h"

namespace qem::token {

// Runs an export's body; a fault is noted once and answered QEM_E_EXCEPTION, in the result slot
// too when there is one.
template <class F>
DWORD Guarded(LONG* plResult, F&& body, const char* where = __builtin_FUNCTION()) noexcept {
  try {
    return body();
  } catch (...) {
    const DWORD status = qem::Caught(where, QEM_E_EXCEPTION);
    if (plResult) *plResult = static_cast<LONG>(status);
    return status;
  }
}

// A token module's DoJob: with the host flag the start (0x4102) and stop (0x4103) of its watch,
// any other host job 0xE100FFFC; otherwise 0x21000001 for one of its reader jobs, else
// 0xE100FFFC. An uninitialised module answers 0xE100FFF1 and stores nothing.
template <class Module, class Start, class Stop, class IsReaderJob>
DWORD HostDoJob(Module& module, LONG lJob, LONG lFlags, LONG* plResult, Start start, Stop stop,
                IsReaderJob isReaderJob) {
  if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
  const auto answer = [plResult](DWORD status) {
    if (plResult) *plResult = static_cast<LONG>(status);
    return status;
  };
  if (lFlags & kQemHostCallFlag) {
    const DWORD job = static_cast<DWORD>(lJob);
    if (job == QEMJOB_JOB_SCT_STARTWATCH) return answer(start());
    if (job == QEMJOB_JOB_SCT_STOPWATCH) return answer(stop());
    return answer(QEM_E_INVALID_PARAMETER);
  }
  return answer(isReaderJob(lJob) ? QEM_S_OK : QEM_E_INVALID_PARAMETER);
}

}  // namespace qem::token
