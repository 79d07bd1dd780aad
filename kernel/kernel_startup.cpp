// Start-up and shutdown of the kernel, in the order the kernel host expects them.
#include "kernel/kernel_startup.h"

#include "core/base/log.h"
#include "kernel/fixed_modules.h"
#include "kernel/kernel.h"
#include "kernel/kernel_exit.h"
#include "kernel/kernel_ids.h"
#include "kernel/kernel_statics.h"
#include "kernel/kernel_window.h"
#include "kernel/os_class.h"

DWORD CqemKernelStartup::Run(CqemSEM& sem) {
  CqemLog& log = CqemKernelLog();
  log.WriteLine("SEM Initialize");
  if (m_bInProcessTray) sem.m_bInProcessTray = 1;

  if (!CqemKernelMainWindow().Create()) return 0xE100FFF2u;
  if (sem.IsStopping()) {
    sem.SetStopping();
    return QEM_E_FAILURE;
  }

  sem.m_dwOsVersion = CqemGetOsClass(sem.m_strOsName, sem.m_strUserName, sem.m_strComputerName);
  CqemString line("OperatingSystem: ");
  log.WriteLine(line.AppendString(sem.m_strOsName).GetText());
  if (CqemGetProductSuite(sem.m_strProductSuite)) {
    // The line shows the first name of the suite: the text ends at its first zero separator.
    line.SetText("ProductSuite: ");
    log.WriteLine(line.Append(sem.m_strProductSuite.GetText()).GetText());
  }

  CqemKernelFixedModules().BindAll(CqemKernelFolder(),
                                   CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
  return QEM_S_OK;
}

void CqemKernelShutdown(CqemSEM& sem) {
  CqemKernelLog().WriteLine("SEM Unitialize");
  CqemKernelExit(sem);
  CqemKernelFixedModules().UnloadAll();
  CqemKernelMainWindow().Destroy();
  sem.m_events.Clear();
  sem.CloseAllJobs();
}
