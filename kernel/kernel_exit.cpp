// The kernel's exit, bracketed by the kernel window's busy mark.
#include "kernel/kernel_exit.h"

#include <string>

#include "kernel/kernel_statics.h"
#include "kernel/kernel_window.h"

void CqemKernelExit(CqemSEM&) {
  CqemKernelWindow& window = CqemKernelMainWindow();
  if (!window.BeginCommand()) return;
  CqemLog& log = CqemKernelLog();
  log.WriteLine(std::string(89, '*').c_str());
  log.WriteLine("OnCommand Exit");
  log.WriteLine(std::string(89, '#').c_str());
  window.EndCommand();
}
