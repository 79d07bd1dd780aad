// qem4CER0: the certificate-supply module: the installation's trust anchors and the issuer
// chains of certificates, for the kernel and the other validation modules.
#include "modules/validation/qem4CER0/cer_module.h"

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::cer::Initialize(pInfo); }
DWORD finalize() { return 0x21000001u; }
DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::cer::SetJob(vJobType, lReserved, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {
  return qem::cer::DoJob(hJob, lFlags, plResult);
}
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::cer::CloseJob(hJob, plResult); }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::cer::SetData(hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::cer::GetData(hJob, vDataId, lFlags, pvValue, plResult);
}
}
