// One static holder, so the kernel's objects are built and destroyed in one fixed order (the
// log, kernel/base/kernel_log.cpp, is built first by the holder and outlives it). The objects
// above the base come from the frame's builder (kernel_frame_parts.h).
#include "kernel/base/kernel_statics.h"

#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_frame_parts.h"

namespace {

CqemKernelFramePartsBuilder g_framePartsBuilder = nullptr;

std::unique_ptr<CqemKernelFrameParts> BuildFrameParts() {
  return g_framePartsBuilder ? g_framePartsBuilder() : nullptr;
}

struct KernelStatics {
  KernelStatics() { static_cast<void>(CqemKernelLog()); }  // the log outlives everything here
  ~KernelStatics() {
    if (frameParts) frameParts->Close();
  }

  CqemSEM kernel;
  std::unique_ptr<CqemKernelFrameParts> frameParts = BuildFrameParts();
  CqemFixedModules fixedModules;
};

KernelStatics& Statics() {
  static KernelStatics statics;
  return statics;
}

}  // namespace

void CqemSetKernelFramePartsBuilder(CqemKernelFramePartsBuilder build) noexcept {
  g_framePartsBuilder = build;
}

CqemKernelFrameParts* CqemKernelParts() { return Statics().frameParts.get(); }

CqemSEM& CqemKernel() { return Statics().kernel; }
CqemFixedModules& CqemKernelFixedModules() { return Statics().fixedModules; }

HWND CqemKernelWindowHandle() noexcept {
  const CqemKernelFrameParts* parts = Statics().frameParts.get();
  return parts ? parts->WindowHandle() : nullptr;
}

DWORD CqemHostInterfaceToken(DWORD dataId) noexcept {
  const CqemKernelFrameParts* parts = Statics().frameParts.get();
  return parts ? parts->HostInterfaceToken(dataId) : 0;
}
