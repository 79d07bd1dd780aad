// CqemOcspRequest: the items of the OCSP front module's two jobs and the response it answers.
#include "core/config/ocsp_request.h"

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_job_run.h"

namespace {

// The items both jobs send, up to the certificate.
void SendCommonItems(CqemModuleJobRun& run, const CqemOcspRequest& request,
                     const CqemString& certificate) noexcept {
  if (request.m_dwParentWindow) run.SetUi4(QEMJOB_NP_WNDPARENT, request.m_dwParentWindow);
  if (request.m_dwHostInterface) run.SetUi4(QEMJOB_NP_HOST_INTERFACE, request.m_dwHostInterface);
  if (request.m_lTimeout != -1) run.SetI4(QEMJOB_NP_TIMEOUT, request.m_lTimeout);
  if (request.m_pUrl && request.m_pUrl->GetLength()) run.SetText(QEMJOB_NP_URL, *request.m_pUrl);
  if (certificate.GetLength()) run.SetBase64(QEMJOB_NP_CERTIFICATE, certificate);
}

}  // namespace

DWORD CqemOcspRequest::Request(DWORD* resultOut, const CqemString& certificate,
                               const CqemString& issuer, CqemString& response,
                               DWORD flags) noexcept {
  DWORD result = QEM_E_INVALID_PARAMETER;
  if (m_pAskedUrl) m_pAskedUrl->Free();
  if (m_pModule && m_pModule->m_bLoaded) {
    CqemModuleJobRun run(*m_pModule, QEMJOB_JOB_GETOCSP);
    if (run.Succeeded()) {
      SendCommonItems(run, *this, certificate);
      if (issuer.GetLength()) run.SetBase64(QEMJOB_NP_ISSUERCERT, issuer);
      run.Run((flags & 1) ? kQemDoJobNoDialogs : 0);
      // The responder the module asked, whatever the exchange gave: the caller can name it.
      if (m_pAskedUrl && run.Open()) static_cast<void>(run.ReadText(QEMJOB_NP_URL, *m_pAskedUrl));
      if (run.Succeeded())
        run.SetResult(run.Read(QEMJOB_NP_OCSPRESPONSE, m_lGetDataFlags, response));
    }
    result = run.Result();
  }  // the job is closed here
  if (resultOut) *resultOut = result;
  return result;
}

DWORD CqemOcspRequest::RequestStatus(const CqemString& certificate) noexcept {
  if (!m_pModule || !m_pModule->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  CqemModuleJobRun run(*m_pModule, QEMJOB_JOB_GETOCSPSTATUS);
  if (run.Succeeded()) {
    SendCommonItems(run, *this, certificate);
    run.Run(0);
  }
  return run.Result();
}
