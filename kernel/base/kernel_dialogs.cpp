/*
 * Keeps a pointer to the installed table, which must outlive its installation; null selects a
 * table without services.
 */
#include "kernel/base/kernel_dialogs.h"

namespace {
const CqemKernelDialogs kNone{};
const CqemKernelDialogs* g_dialogs = &kNone;
}  // namespace

void CqemSetKernelDialogs(const CqemKernelDialogs* dialogs) noexcept {
  g_dialogs = dialogs ? dialogs : &kNone;
}

const CqemKernelDialogs& CqemGetKernelDialogs() noexcept { return *g_dialogs; }
