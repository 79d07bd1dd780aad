// CqemTspRequest: the items of the time-stamp front module's jobs and the token it answers.
#include "core/config/tsp_request.h"

#include "core/base/result_codes.h"
#include "core/config/internal/module_job_run.h"
#include "core/config/module.h"

namespace {

constexpr LONG kSendJob = 0x2013;
constexpr DWORD kParentWindowItem = 0x80001020u;
constexpr DWORD kResultObjectItem = 0xC0000006u;
constexpr DWORD kHostInterfaceItem = 0xF0010001u;
constexpr DWORD kInputDataItem = 0x800010C0u;
constexpr DWORD kInputFileNameItem = 0x80001030u;
constexpr DWORD kIntE0Item = 0x800010E0u;
constexpr DWORD kInt400Item = 0x80000400u;
constexpr DWORD kTokenContainerItem = 0x80001310u;
constexpr DWORD kBytesC0Item = 0x800000C0u;
constexpr DWORD kBytes10Item = 0x80000010u;
constexpr DWORD kText80Item = 0x80000080u;
constexpr DWORD kResultItem = 0x80000130u;
constexpr LONG kDoJobInteractive = static_cast<LONG>(0x80000000u);

bool IsSet(const CqemString* value) noexcept { return value && value->GetLength(); }

void SendItems(qem::config::ModuleJobRun& run, const CqemTspRequest& request,
               bool withInt400) noexcept {
  if (request.m_dwParentWindow) run.SetUi4(kParentWindowItem, request.m_dwParentWindow);
  if (request.m_pResultObject) run.SetObject(kResultObjectItem, request.m_pResultObject);
  if (request.m_dwHostInterface) run.SetUi4(kHostInterfaceItem, request.m_dwHostInterface);
  if (IsSet(request.m_pInputData)) run.SetBase64(kInputDataItem, *request.m_pInputData);
  if (IsSet(request.m_pInputFileName)) run.SetText(kInputFileNameItem, *request.m_pInputFileName);
  if (request.m_lIntE0 != -1) run.SetI4(kIntE0Item, request.m_lIntE0);
  if (withInt400 && request.m_lInt400 != -1) run.SetI4(kInt400Item, request.m_lInt400);
  if (IsSet(request.m_pTokenContainer)) run.SetText(kTokenContainerItem, *request.m_pTokenContainer);
  if (IsSet(request.m_pBytesC0)) run.SetBase64(kBytesC0Item, *request.m_pBytesC0);
  if (IsSet(request.m_pBytes10)) run.SetBase64(kBytes10Item, *request.m_pBytes10);
  if (IsSet(request.m_pText80)) run.SetText(kText80Item, *request.m_pText80);
}

}  // namespace

DWORD CqemTspRequest::Request(CqemString& result, DWORD flags) noexcept {
  if (!m_pModule || !m_pModule->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  qem::config::ModuleJobRun run(*m_pModule);
  if (!qem::config::IsJobSuccess(run.Open(m_lJobType))) return run.Result();
  SendItems(run, *this, true);
  run.Run((flags & 1) ? kDoJobInteractive : 0);
  if (qem::config::IsJobSuccess(run.Result())) {
    // The token is read into a copy first: a failed read leaves the caller's string as it was.
    CqemString token;
    if (qem::config::IsJobSuccess(run.Read(kResultItem, 0, token))) result.MoveFrom(token);
    if (m_pfnCompletion) m_pfnCompletion(m_pModule, run.Result(), run.Handle(), m_pCompletionContext);
  }
  return run.Result();
}

DWORD CqemTspRequest::Send() noexcept {
  if (!m_pModule || !m_pModule->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  qem::config::ModuleJobRun run(*m_pModule);
  if (!qem::config::IsJobSuccess(run.Open(kSendJob))) return run.Result();
  SendItems(run, *this, false);
  run.Run(0);
  return run.Result();
}
