// qem4TSPdd: the time-stamp client whose TSA admits clients by a certificate of the user's card:
// https goes over TLS with the card's certificate and handshake signature through the kernel.
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/tsp_client.h"
#include "modules/timestamp/common/tsp_exchange.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "modules/timestamp/qem4TSPdd/card_tls_transport.h"
#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"

namespace {

// Exports the module's entry points and passes them to the shared qem::tsp code, apart from
// finalize, which returns a constant, and DoJob. DoJob finds the job by its handle, fills a
// CqemTspCall from the module state and runs RunCardJob on it. The handle comes from SetJob, so
// that call comes first and CloseJob last.
constexpr CqemTspClientKind kKind{qem::tspdd::kModuleName, false};

DWORD RunDoJob(LONG hJob, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport("TSP", "DoJob", [&] {
    if (hJob == 0 || !plResult) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    // The handle is looked up only after the zero and null checks, so a zero handle gives
    // QEM_E_INVALID_PARAMETER and an unknown one QEM_E_BAD_HANDLE.
    const auto job = qem::FindModuleJob<CqemTspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    job->m_dwFlags = static_cast<DWORD>(lFlags);
    CqemTspCall call;
    call.moduleFolder = CqemTspModule().Folder();
    // A pointer into the module state, not a copy: the options must stay in place until RunCardJob
    // returns.
    call.options = &CqemTspModule().Options();
    return qem::frame::Store(plResult, qem::tspdd::RunCardJob(*job, call));
  });
}

}  // namespace

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::tsp::Initialize(pInfo); }
DWORD finalize() { return 0x21000001u; }
DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::tsp::SetJob(vJobType, lReserved, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) { return RunDoJob(hJob, lFlags, plResult); }
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::tsp::CloseJob(hJob, plResult); }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::tsp::SetData(kKind, hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::tsp::GetData(kKind, hJob, vDataId, lFlags, pvValue, plResult);
}
}
