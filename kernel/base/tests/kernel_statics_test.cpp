// The base's holder of the kernel's static objects in a program without the frame: the base
// links on its own (it needs nothing of the layers above it) and its holder has no frame parts.
#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_frame_parts.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"

namespace {

TEST(KernelStaticsWithoutFrame, HoldsTheBaseObjectsAndNoFrameParts) {
  EXPECT_FALSE(CqemKernel().IsStopping());
  EXPECT_EQ(&CqemKernel(), &CqemKernel()) << "one kernel object";
  EXPECT_EQ(&CqemKernelFixedModules(), &CqemKernelFixedModules());
  EXPECT_EQ(CqemKernelParts(), nullptr) << "no builder was handed in";
  EXPECT_EQ(CqemKernelWindowHandle(), nullptr);
  for (DWORD id : {0xF0010001u, 0xF0010002u, 0xF0010003u, 0xF0010004u}) {
    EXPECT_EQ(CqemHostInterfaceToken(id), 0u) << std::hex << id;
  }
}

TEST(KernelStaticsWithoutFrame, WorkersOfAKernelObjectAnswerNotSupported) {
  CqemSEM kernel;
  CqemWrapIqemJob job;
  EXPECT_EQ(kernel.RunWorker(CqemWorkerClass::DataJob, 1, job, 0), QEM_E_NOT_SUPPORTED)
      << "no runner was handed in";
}

}  // namespace
