// The frame's part of the kernel's one static holder (kernel/base/kernel_statics.cpp): the four
// host interfaces with their tokens and the main window, in that order of construction. The
// builder is handed to the base when the library is loaded, with the worker runner.
#include "kernel/base/kernel_frame_parts.h"

#include <memory>
#include <stdexcept>

#include "core/config/module_token.h"
#include "kernel/base/job_worker.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/frame/host_job_module.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/host/host_card_module.h"
#include "kernel/host/host_reserved_module.h"
#include "kernel/host/host_token_module.h"

namespace {

struct FrameParts final : CqemKernelFrameParts {
  HWND WindowHandle() const noexcept override { return window.GetHandle(); }
  DWORD HostInterfaceToken(DWORD dataId) const noexcept override {
    switch (dataId) {
      case QEMJOB_NP_HOST_INTERFACE:
        return jobToken.Get();
      case QEMJOB_NP_HOST_TOKENINTERFACE:
        return tokenToken.Get();
      case QEMJOB_NP_HOST_RESERVEDINTERFACE:
        return reservedToken.Get();
      case QEMJOB_NP_HOST_CARDINTERFACE:
        return cardToken.Get();
      default:
        return 0;
    }
  }
  void Close() noexcept override { window.Destroy(); }

  CqemHostJobModule jobInterface;
  CqemHostTokenModule tokenInterface;
  CqemHostReservedModule reservedInterface;
  CqemHostCardModule cardInterface;
  CqemModuleToken jobToken{jobInterface};
  CqemModuleToken tokenToken{tokenInterface};
  CqemModuleToken reservedToken{reservedInterface};
  CqemModuleToken cardToken{cardInterface};
  CqemKernelWindow window;
};

std::unique_ptr<CqemKernelFrameParts> BuildFrameParts() { return std::make_unique<FrameParts>(); }

// Handed in at load, before any of the kernel's objects is used: the parts and the kernel
// object's worker runner.
const bool g_frameHandedIn =
    (CqemSetKernelFramePartsBuilder(&BuildFrameParts), CqemSetFrameWorker(&CqemRunWorker), true);

}  // namespace

CqemKernelWindow& CqemKernelMainWindow() {
  CqemKernelFrameParts* parts = CqemKernelParts();
  if (!parts)
    throw std::logic_error("the kernel's holder was built before the frame handed in its parts");
  return static_cast<FrameParts&>(*parts).window;
}
