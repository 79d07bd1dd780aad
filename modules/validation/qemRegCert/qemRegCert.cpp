// qemRegCert: the certificate registration the kernel loads at card insertion and removal.
// Only initialize and SetData do anything.
#include "core/base/guard.h"
#include "core/config/module_entry_points.h"
#include "modules/validation/qemRegCert/reg_cert_module.h"
#include "platform/contract/result_codes.h"

namespace {

DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

}  // namespace

extern "C" {
DWORD initialize(tagSqemModuleInfo* pInfo) {
  return qem::Guard(__func__, [&] { return qem::regcert::Initialize(pInfo); });
}
DWORD finalize() { return QEM_S_OK; }
DWORD SetJob(VARIANT, LONG, LONG*, LONG*) { return QEM_E_NOT_SUPPORTED; }
DWORD DoJob(LONG, VARIANT, LONG, LONG*) { return QEM_E_NOT_SUPPORTED; }
DWORD CloseJob(LONG, LONG, LONG*) { return QEM_E_NOT_SUPPORTED; }
DWORD GetData(LONG, VARIANT, LONG, VARIANT*, LONG*) { return QEM_E_NOT_SUPPORTED; }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) {
  // The pass ends where an exception stood: the guard answers 0xE100FFFF for it.
  return Store(plResult, qem::Guard(__func__, [&] {
                 return qem::regcert::SetData(hJob, vDataId, vValue);
               }));
}
}
