// One static holder, so the kernel's objects are built and destroyed in one fixed order.
#include "kernel/kernel_statics.h"

#include "core/config/module_token.h"
#include "kernel/fixed_modules.h"
#include "kernel/host_card_module.h"
#include "kernel/host_job_module.h"
#include "kernel/host_reserved_module.h"
#include "kernel/host_token_module.h"
#include "kernel/kernel.h"
#include "kernel/kernel_ids.h"
#include "kernel/kernel_window.h"
#include "platform/os/library.h"

namespace {

struct KernelStatics {
  KernelStatics() { static_cast<void>(CqemKernelLog()); }  // the log outlives everything here
  ~KernelStatics() { window.Destroy(); }

  CqemSEM kernel;
  CqemHostJobModule jobInterface;
  CqemHostTokenModule tokenInterface;
  CqemHostReservedModule reservedInterface;
  CqemHostCardModule cardInterface;
  CqemModuleToken jobToken{jobInterface};
  CqemModuleToken tokenToken{tokenInterface};
  CqemModuleToken reservedToken{reservedInterface};
  CqemModuleToken cardToken{cardInterface};
  CqemKernelWindow window;
  CqemFixedModules fixedModules;
};

KernelStatics& Statics() {
  static KernelStatics statics;
  return statics;
}

}  // namespace

CqemLog& CqemKernelLog() {
  static CqemLog log;
  return log;
}

CqemSEM& CqemKernel() { return Statics().kernel; }
CqemKernelWindow& CqemKernelMainWindow() { return Statics().window; }
CqemFixedModules& CqemKernelFixedModules() { return Statics().fixedModules; }

DWORD CqemHostInterfaceToken(DWORD dataId) noexcept {
  KernelStatics& statics = Statics();
  switch (dataId) {
    case QEMJOB_NP_HOST_INTERFACE:
      return statics.jobToken.Get();
    case QEMJOB_NP_HOST_TOKENINTERFACE:
      return statics.tokenToken.Get();
    case QEMJOB_NP_HOST_RESERVEDINTERFACE:
      return statics.reservedToken.Get();
    case QEMJOB_NP_HOST_CARDINTERFACE:
      return statics.cardToken.Get();
    default:
      return 0;
  }
}

CqemString CqemKernelFolder() {
  HMODULE self = nullptr;
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&CqemKernelFolder), &self));
  CqemString folder;
  if (!self || folder.SetModuleDirectory(self) != 1) folder.Free();
  return folder;
}
