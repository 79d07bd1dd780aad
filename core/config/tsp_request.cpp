// CqemTspRequest: the items of the time-stamp front module's jobs and the token it answers.
#include "core/config/tsp_request.h"

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_job_run.h"

namespace {

bool IsSet(const CqemString* value) noexcept { return value && value->GetLength(); }

void SendItems(CqemModuleJobRun& run, const CqemTspRequest& request,
               bool withTimeout) noexcept {
  if (request.m_dwParentWindow) run.SetUi4(QEMJOB_NP_WNDPARENT, request.m_dwParentWindow);
  if (request.m_pResultObject) run.SetObject(QEMJOB_NP_JOB_RESULT, request.m_pResultObject);
  if (request.m_dwHostInterface) run.SetUi4(QEMJOB_NP_HOST_INTERFACE, request.m_dwHostInterface);
  if (IsSet(request.m_pInputData)) run.SetBase64(QEMJOB_NP_INPUTDATA, *request.m_pInputData);
  if (IsSet(request.m_pInputFileName))
    run.SetText(QEMJOB_NP_INPUTFILENAME, *request.m_pInputFileName);
  if (request.m_lTspFormat != -1) run.SetI4(QEMJOB_NP_TSP_FORMAT, request.m_lTspFormat);
  if (withTimeout && request.m_lTimeout != -1) run.SetI4(QEMJOB_NP_TIMEOUT, request.m_lTimeout);
  if (IsSet(request.m_pTokenContainer))
    run.SetText(QEMJOB_NP_TOKEN_CONTAINER, *request.m_pTokenContainer);
  if (IsSet(request.m_pSignatureData))
    run.SetBase64(QEMJOB_NP_SIGNATUREDATA, *request.m_pSignatureData);
  if (IsSet(request.m_pCertificate)) run.SetBase64(QEMJOB_NP_CERTIFICATE, *request.m_pCertificate);
  if (IsSet(request.m_pUrl)) run.SetText(QEMJOB_NP_URL, *request.m_pUrl);
}

}  // namespace

DWORD CqemTspRequest::Request(CqemString& result, DWORD flags) noexcept {
  if (!m_pModule || !m_pModule->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  CqemModuleJobRun run(*m_pModule, static_cast<DWORD>(m_lJobType));
  if (!run.Succeeded()) return run.Result();
  SendItems(run, *this, true);
  run.Run((flags & 1) ? kQemDoJobNoDialogs : 0);
  const bool answered = run.Succeeded();
  if (answered || (m_bReadAfterEmptyAnswer && run.Result() == 0)) {
    // The token is read into a copy first: a failed read leaves the caller's string as it was.
    CqemString token;
    const DWORD read = run.Read(QEMJOB_NP_TIMESTAMP, 0, token);
    if (CqemSucceeded(read))
      result.MoveFrom(token);
    else if (m_bReadAfterEmptyAnswer)
      run.SetResult(read);
  }
  if (answered && run.Succeeded()) {
    if (m_pfnCompletion)
      m_pfnCompletion(m_pModule, run.Result(), run.Handle(), m_pCompletionContext);
  }
  return run.Result();
}

DWORD CqemTspRequest::Send() noexcept {
  if (!m_pModule || !m_pModule->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  CqemModuleJobRun run(*m_pModule, QEMJOB_JOB_CHECKTSA);
  if (!run.Succeeded()) return run.Result();
  SendItems(run, *this, false);
  run.Run(0);
  return run.Result();
}
