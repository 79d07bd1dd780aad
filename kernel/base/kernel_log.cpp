// The kernel's log and folder: the two statics that need none of the kernel's objects.
#include "kernel/base/kernel_statics.h"

#include "platform/os/library.h"

CqemLog& CqemKernelLog() {
  static CqemLog log;
  return log;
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
