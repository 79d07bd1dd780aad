// The signed-request frame: the signer on the calling thread, then the plain client's exchange.
#include "modules/timestamp/common/signed_tsp.h"

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_client.h"
#include "modules/timestamp/common/tsp_exchange.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_module_state.h"

namespace qem::signedtsp {

namespace {

// Builds a time-stamp request, has the caller's signer turn it into the body to post, and passes
// that body to the plain client's exchange. DoJob finishes building and signing before
// GetTimeStamp is called, and it hands over the imprint and nonce of the same request with the
// body. SetData and GetData each handle one id themselves and leave the others to the plain
// client.
constexpr const char* kPrefix = "TSP";
// The item answers the plain client gives; the module name is not one of the frame's.
constexpr CqemTspClientKind kItems{"", false};

}  // namespace

DWORD DoJob(const char* prefix, LONG hJob, LONG lFlags, LONG* plResult, const Signer& sign) {
  return qem::frame::RunExport(prefix, "DoJob", [&] {
    if (hJob == 0 || !plResult) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemTspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    // Flags and answer are reset before the input is checked, so a refused run does not leave an
    // earlier answer in the job.
    job->m_dwFlags = static_cast<DWORD>(lFlags);
    job->m_response.clear();
    if ((job->m_inputData.IsEmpty() && job->m_inputFile.empty()) || job->m_url.empty())
      return qem::frame::Store(plResult, job->m_dwResult = QEM_E_INVALID_PARAMETER);
    CqemTspModuleState& state = CqemTspModule();
    CqemTspCall call;
    call.moduleFolder = state.Folder();
    call.options = &state.Options();
    call.jobId = job->m_dwJobId;
    call.url = job->m_url;
    call.inputData = job->m_inputData;
    call.inputFile = job->m_inputFile;
    // The request and its signature on this thread: the kernel's dialogs and the PIN entry
    // happen before any network traffic.
    CqemTspExchange built;
    std::string request, body;
    DWORD signedResult = QEM_E_EXCEPTION;
    if (!BuildTspRequest(call, request, built)) {
      signedResult = built.result;
    } else {
      signedResult = sign(*job, request, body);
      // A signer that reports success without a body is treated as failed; otherwise an empty
      // request would be posted.
      if (CqemSucceeded(signedResult) && body.empty()) signedResult = QEM_E_EXCEPTION;
    }
    if (!CqemSucceeded(signedResult)) {
      // The exchange is not started on this path, so the job is marked finished here.
      job->m_bDone = true;
      return qem::frame::Store(plResult, job->m_dwResult = signedResult);
    }
    call.presetBody = std::move(body);
    // The answer is judged against these two values, so they must come from the request that was
    // signed; a newly drawn nonce would not match the one inside the body.
    call.presetImprint = built.messageImprint;
    call.presetNonce = built.nonce;
    return qem::frame::Store(plResult, GetTimeStamp(*job, std::move(call)));
  });
}

DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult) {
  DWORD id = 0;
  // The container is taken here when handle, flags, result pointer and id all fit. Any other
  // combination falls through to the plain client and gets its result.
  if (hJob != 0 && lFlags == 0 && plResult && qem::frame::DataId(vDataId, id) &&
      id == QEMJOB_NP_TOKEN_CONTAINER) {
    return qem::frame::RunExport(kPrefix, "SetData", [&] {
      const auto job = qem::FindModuleJob<CqemTspJob>(hJob);
      if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
      CqemString text;
      if (!qem::frame::Text(vValue, text)) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
      job->m_tokenContainer.assign(text.GetText(), text.GetLength());
      return qem::frame::Store(plResult, QEM_S_OK);
    });
  }
  return qem::tsp::SetData(kItems, hJob, vDataId, vValue, lFlags, plResult);
}

DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  DWORD id = 0;
  // An id that cannot be read is not refused here but passed on.
  if (qem::frame::DataId(vDataId, id) && id == QEMJOB_NP_MODULE_NAME)
    return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
  return qem::tsp::GetData(kItems, hJob, vDataId, lFlags, pvValue, plResult);
}

}  // namespace qem::signedtsp
