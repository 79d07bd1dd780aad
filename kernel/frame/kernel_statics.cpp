// One static holder, so the kernel's objects are built and destroyed in one fixed order (the
// log, kernel/base/kernel_log.cpp, is built first by the holder and outlives it).
#include "kernel/base/kernel_statics.h"

#include "core/config/module_token.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/frame/host_job_module.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/host/host_card_module.h"
#include "kernel/host/host_reserved_module.h"
#include "kernel/host/host_token_module.h"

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

CqemSEM& CqemKernel() { return Statics().kernel; }
CqemKernelWindow& CqemKernelMainWindow() { return Statics().window; }
CqemFixedModules& CqemKernelFixedModules() { return Statics().fixedModules; }
HWND CqemKernelWindowHandle() noexcept { return Statics().window.GetHandle(); }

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
