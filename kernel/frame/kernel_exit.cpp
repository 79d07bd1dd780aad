// The kernel's exit, bracketed by the kernel window's busy mark.
#include "kernel/frame/kernel_exit.h"

#include <string>

#include "core/base/result_codes.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "platform/contract/window_classes.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/window_procedure.h"

DWORD CqemKernelExit(CqemSEM& sem) {
  CqemKernelWindow& window = CqemKernelMainWindow();
  if (!window.BeginCommand()) return QEM_E_KERNEL_BUSY;
  CqemLog& log = CqemKernelLog();
  CqemKernelIdentifyTable().StopAll();
  log.WriteLine(std::string(89, '*').c_str());
  log.WriteLine("OnCommand Exit");
  CqemTokenList& readers = CqemKernelTokenList();
  readers.StopWatching();
  readers.Clear();
  // The callback is a token of the host's window procedure (an address does not fit the
  // item's 32 bits); a token naming nothing calls nothing.
  if (sem.m_bInProcessTray) {
    if (sem.m_dwHostNotify) {
      const DWORD callback = sem.m_dwHostNotify;
      sem.m_dwHostNotify = 0;
      static_cast<void>(
          platform::CallWindowProcedureToken(callback, nullptr, WM_QUIT, 0, 0, nullptr));
    }
  } else {
    if (HWND restart = FindWindowA(kQemStarterWindowClass, nullptr)) {
      log.WriteLine("WM_QUIT to qemSEMr");
      PostMessageA(restart, WM_QUIT, 0, 0);
    }
    if (HWND host = FindWindowA(kQemHostWindowClass, nullptr)) {
      log.WriteLine("WM_QUERYENDSESSION to qemSEMx");
      PostMessageA(host, WM_QUERYENDSESSION, 0, 0);
      // Told once: a later exit (the host's own end comes back here) calls nothing.
      if (const DWORD callback = sem.m_dwHostNotify) {
        sem.m_dwHostNotify = 0;
        static_cast<void>(platform::CallWindowProcedureToken(callback, host, WM_QUERYENDSESSION,
                                                             0, 0, nullptr));
      }
    }
  }
  log.WriteLine(std::string(89, '#').c_str());
  window.EndCommand();
  return QEM_S_OK;
}
