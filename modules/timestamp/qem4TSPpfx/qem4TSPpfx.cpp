// qem4TSPpfx: the time-stamp client with requests signed by a PKCS#12 soft token named in the
// TSA's section (pfx, pfxPasswd, P72old); without pfx the request goes unsigned.
#include <cstdlib>
#include <string>

#include "core/base/result_codes.h"
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/signed_tsp.h"
#include "modules/timestamp/common/tsp_client.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "modules/timestamp/common/tsp_settings.h"
#include "modules/timestamp/qem4TSPpfx/pfx_token.h"
#include "modules/timestamp/qem4TSPpfx/pin_dialog.h"

namespace {

// SignRequestWithSoftToken: nothing is sent when the token cannot sign (result 0).
DWORD SignRequestWithSoftToken(CqemTspJob& job, const std::string& request, std::string& body) {
  const CqemTspSettings settings(CqemTspModule().Folder());
  const std::string pfx = settings.Read(job.m_url, "pfx");
  if (pfx.empty()) {
    body = request;
    return QEM_S_OK;
  }
  std::string password = settings.ReadSecret(job.m_url, "pfxPasswd");
  // No password in the settings: the user types the soft token's PIN; cancel sends nothing.
  if (password.empty() && !CqemPinDialog::Ask(CqemPinDialog::Texts{}, password)) return 0;
  CqemPfxToken token;
  const DWORD opened = token.Open(pfx, password);
  std::fill(password.begin(), password.end(), '\0');
  if (!CqemSucceeded(opened)) return 0;
  const std::string old = settings.Read(job.m_url, "P72old");
  const bool plain = !old.empty() && std::strtoul(old.c_str(), nullptr, 0) != 0;
  const DWORD signedStatus = token.Sign(request, plain, body);
  return CqemSucceeded(signedStatus) ? QEM_S_OK : 0;
}

}  // namespace

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::tsp::Initialize(pInfo); }
DWORD finalize() { return 0x21000001u; }
DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::tsp::SetJob(vJobType, lReserved, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {
  return qem::signedtsp::DoJob("TSP", hJob, lFlags, plResult, &SignRequestWithSoftToken);
}
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::tsp::CloseJob(hJob, plResult); }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::signedtsp::SetData(hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::signedtsp::GetData(hJob, vDataId, lFlags, pvValue, plResult);
}
}
