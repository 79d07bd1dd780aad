// qem4OCSP0: the OCSP front: chooses the responder and the transport module by qem4OCSP0.ini and
// the certificate, binds that module for the job step and hands its answer back.
#include "modules/validation/qem4OCSP0/ocsp_front.h"

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::ocspfront::Initialize(pInfo); }
DWORD finalize() { return 0x21000001u; }
DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::ocspfront::SetJob(vJobType, lReserved, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {
  return qem::ocspfront::DoJob(hJob, lFlags, plResult);
}
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) {
  return qem::ocspfront::CloseJob(hJob, plResult);
}
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::ocspfront::SetData(hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::ocspfront::GetData(hJob, vDataId, lFlags, pvValue, plResult);
}
}
