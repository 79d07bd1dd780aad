// qem4OCSP: the OCSP transport module: builds the request of one certificate, posts it to the
// responder and hands back the answer.
#include "modules/validation/qem4OCSP/ocsp_transport.h"

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::ocsp::Initialize(pInfo); }
DWORD finalize() { return 0x21000001u; }
DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::ocsp::SetJob(vJobType, lReserved, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {
  return qem::ocsp::DoJob(hJob, lFlags, plResult);
}
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::ocsp::CloseJob(hJob, plResult); }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::ocsp::SetData(hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::ocsp::GetData(hJob, vDataId, lFlags, pvValue, plResult);
}
}
