// The module exports of qemCSPx: the job server calls GetData back for the caller challenge of
// a job the provider opened; the provider runs no jobs of its own through them. The library's
// own registration changes nothing (the shim registers the provider).
#include <atomic>

#include "core/config/module_entry_points.h"
#include "csp/csp_ids.h"
#include "p11/challenge/job_challenge.h"

namespace {

std::atomic<DWORD>& InitializeResult() {
  static std::atomic<DWORD> result{0};
  return result;
}

DWORD Answer(LONG* plResult, DWORD result) noexcept {
  if (plResult) *plResult = static_cast<LONG>(result);
  return 0;
}

}  // namespace

extern "C" {

QEM_MODULE_EXPORT HRESULT DllRegisterServer() { return S_OK; }
QEM_MODULE_EXPORT HRESULT DllUnregisterServer() { return S_OK; }

DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  if (pInfo->cbSize >= sizeof(tagSqemModuleInfo)) pInfo->dwOrder = csp::kModuleOrderLast;
  InitializeResult() = QEM_S_OK;
  return QEM_S_OK;
}

DWORD finalize() { return QEM_S_OK; }

DWORD SetJob(VARIANT, LONG, LONG*, LONG* plResult) { return Answer(plResult, 0); }

DWORD DoJob(LONG, VARIANT, LONG, LONG* plResult) { return Answer(plResult, 0); }

DWORD SetData(LONG, VARIANT, VARIANT, LONG, LONG* plResult) { return Answer(plResult, 0); }

DWORD GetData(LONG, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  return CqemAnswerCallerQuery(vKey, pvValue, plResult);
}

DWORD CloseJob(LONG, LONG, LONG*) {
  return CqemSucceeded(InitializeResult().load()) ? 0 : QEM_E_NOT_INITIALIZED;
}

}  // extern "C"
