// CqemKernelStartup and CqemKernelShutdown: what sem_Initialize and sem_Uninitialize run.
#pragma once

#include "platform/os/types.h"

class CqemSEM;

class CqemKernelStartup {
 public:
  // Bit 31 of the start argument selects the in-process tray.
  explicit CqemKernelStartup(LONG lStart) noexcept
      : m_lStart(lStart), m_bInProcessTray((lStart & 0x80000000) ? 1 : 0) {}

  // On the kernel's thread: the options client, the kernel window and its timer (0xE100FFF2
  // when it cannot be made), the policy file, the tray (none: 0xE100FFF2 and the stopping
  // state) with its menu entries and information text, the operating-system class, the
  // certificate and CRL request folders, the fixed modules with their host data, the language
  // modules (none: 0xE100FFFF), the smart-card service, the three module families, the help
  // file and, with card modules of both families, the token list; a stopping kernel at any
  // check gives the stop notice and 0xE100F000. On success the tray shows text 5423 for 3000
  // ms before the readers are watched; 0x21000001. A failure drops the tray.
  DWORD Run(CqemSEM& sem);

 private:
  LONG m_lStart;
  BYTE m_bInProcessTray;
};

// The kernel's exit, then everything start-up made is released: the tray is shut down, the fixed modules are
// unloaded, the window and its class go, waiting module events are dropped and kernel job
// objects still open are closed. The stopping state stays. On the kernel's thread.
void CqemKernelShutdown(CqemSEM& sem);
