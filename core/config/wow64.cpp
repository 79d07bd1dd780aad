// CqemIsWow64: IsWow64Process bound by name from kernel32 on first use.
#include "core/config/wow64.h"

#include "platform/os/library.h"
#include "platform/os/process_info.h"

namespace {

using IsWow64ProcessFn = BOOL (*)(HANDLE, LPBOOL);

IsWow64ProcessFn BoundIsWow64Process() noexcept {
  // Looked up once and kept; older systems lack the function, and the answer is then 0.
  static const IsWow64ProcessFn function = []() noexcept -> IsWow64ProcessFn {
    const HMODULE kernel = GetModuleHandleA("kernel32");
    return kernel ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process"))
                  : nullptr;
  }();
  return function;
}

}  // namespace

BOOL CqemIsWow64() noexcept {
  const IsWow64ProcessFn isWow64Process = BoundIsWow64Process();
  if (!isWow64Process) return 0;
  BOOL wow64 = FALSE;
  if (!isWow64Process(GetCurrentProcess(), &wow64)) return 0;
  return wow64 ? 1 : 0;
}
