// qem4TSPdp: the time-stamp client whose TSA answers only requests signed by the requester: the
// request is signed on the user's card by the kernel before it is posted.
#include "modules/timestamp/common/signed_tsp.h"
#include "modules/timestamp/common/tsp_client.h"
#include "modules/timestamp/qem4TSPdp/card_signed_request.h"

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::tsp::Initialize(pInfo); }
DWORD finalize() { return 0x21000001u; }
DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::tsp::SetJob(vJobType, lReserved, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {
  return qem::signedtsp::DoJob("TSP", hJob, lFlags, plResult, &qem::tspdp::SignRequestOnCard);
}
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::tsp::CloseJob(hJob, plResult); }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::signedtsp::SetData(hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::signedtsp::GetData(hJob, vDataId, lFlags, pvValue, plResult);
}
}
