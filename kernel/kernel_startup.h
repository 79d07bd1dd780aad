// CqemKernelStartup and CqemKernelShutdown: what sem_Initialize and sem_Uninitialize run.
#pragma once

#include "platform/os/types.h"

class CqemSEM;

class CqemKernelStartup {
 public:
  // Bit 31 of the start argument selects the in-process tray.
  explicit CqemKernelStartup(LONG lStart) noexcept
      : m_bInProcessTray((lStart & 0x80000000) ? 1 : 0) {}

  // On the kernel's thread: the kernel window and its timer (0xE100FFF2 when it cannot be
  // made), the stopping check (0xE100F000), the operating-system class and product suite, and
  // the fixed modules with their host data; 0x21000001. The options client, the tray, the
  // language modules and the module families join with their own parts of the start-up.
  DWORD Run(CqemSEM& sem);

 private:
  BYTE m_bInProcessTray;
};

// The kernel's exit, then everything start-up made is released: the fixed modules are
// unloaded, the window and its class go, waiting module events are dropped and kernel job
// objects still open are closed. The stopping state stays. On the kernel's thread.
void CqemKernelShutdown(CqemSEM& sem);
