// CqemSEMx: the kernel host program's run, from the single-instance mutex to the process end.
//
// Run takes the command line after the program name. A registration run writes or removes the
// scripts' keys (and registers the job server qemJob.so); any other run loads the kernel
// library beside the program, hands it the host's window procedure as a handle-table token
// (data item 0xC0000001, VT_UI4), initialises it and serves the kernel host's class until the
// loop ends: on WM_QUIT or a posted WM_QUERYENDSESSION (sem_Uninitialize once, then the end)
// or a posted WM_ENDSESSION (the end without it). The caller's QApplication drives the loop;
// the kernel's dialogs run on its thread. Releasing the last object never ends the host.
//
// Run never returns: the process ends with exit code 0 after a run, 0xE100FFFF when the
// mutex cannot be made or another start holds it for 10 s.
#pragma once

#include <string>

#include "platform/os/types.h"

class CqemSEMx final {
 public:
  // Initialises COM for this thread as a single-threaded apartment.
  CqemSEMx();
  CqemSEMx(const CqemSEMx&) = delete;
  CqemSEMx& operator=(const CqemSEMx&) = delete;
  // Releases the mutex if still held, uninitialises COM.
  ~CqemSEMx();

  [[noreturn]] void Run(const std::string& commandLine);

 private:
  void Register();
  void Unregister();
  // Steps 7 to 12: false when the kernel did not load or initialise.
  bool Serve();
  [[noreturn]] void End(UINT exitCode);

  HANDLE m_hMutex = nullptr;
};
