// CqemOcspRequest: the items of the OCSP front module's two jobs and the response it answers.
#include "core/config/ocsp_request.h"

#include "core/base/result_codes.h"
#include "core/config/internal/module_job_run.h"
#include "core/config/module.h"

namespace {

constexpr LONG kResponseJob = 0x2021;
constexpr LONG kStatusJob = 0x2022;
constexpr DWORD kParentWindowItem = 0x80001020u;
constexpr DWORD kHostInterfaceItem = 0xF0010001u;
constexpr DWORD kTimeoutItem = 0x80000400u;
constexpr DWORD kText80Item = 0x80000080u;
constexpr DWORD kCertificateItem = 0x80000010u;
constexpr DWORD kIssuerItem = 0x80000040u;
constexpr DWORD kResponseItem = 0x80000110u;
constexpr LONG kDoJobInteractive = static_cast<LONG>(0x80000000u);

using qem::config::IsJobSuccess;
using qem::config::ModuleJobRun;

// The items both jobs send, up to the certificate.
void SendCommonItems(ModuleJobRun& run, const CqemOcspRequest& request,
                     const CqemString& certificate) noexcept {
  if (request.m_dwParentWindow) run.SetUi4(kParentWindowItem, request.m_dwParentWindow);
  if (request.m_dwHostInterface) run.SetUi4(kHostInterfaceItem, request.m_dwHostInterface);
  if (request.m_lTimeout != -1) run.SetI4(kTimeoutItem, request.m_lTimeout);
  if (request.m_pText80 && request.m_pText80->GetLength()) run.SetText(kText80Item, *request.m_pText80);
  if (certificate.GetLength()) run.SetBase64(kCertificateItem, certificate);
}

}  // namespace

DWORD CqemOcspRequest::Request(DWORD* resultOut, const CqemString& certificate,
                               const CqemString& issuer, CqemString& response,
                               DWORD flags) noexcept {
  DWORD result = QEM_E_INVALID_PARAMETER;
  if (m_pModule && m_pModule->m_bLoaded) {
    ModuleJobRun run(*m_pModule);
    if (IsJobSuccess(run.Open(kResponseJob))) {
      SendCommonItems(run, *this, certificate);
      if (issuer.GetLength()) run.SetBase64(kIssuerItem, issuer);
      run.Run((flags & 1) ? kDoJobInteractive : 0);
      if (IsJobSuccess(run.Result()))
        run.SetResult(run.Read(kResponseItem, m_lGetDataFlags, response));
    }
    result = run.Result();
  }  // the job is closed here
  if (resultOut) *resultOut = result;
  return result;
}

DWORD CqemOcspRequest::RequestStatus(const CqemString& certificate) noexcept {
  if (!m_pModule || !m_pModule->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  ModuleJobRun run(*m_pModule);
  if (IsJobSuccess(run.Open(kStatusJob))) {
    SendCommonItems(run, *this, certificate);
    run.Run(0);
  }
  return run.Result();
}
