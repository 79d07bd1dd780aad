// The other product generation: its start through the starter module or the boot loader, and the
// wait timer that starts it for a program holding the waiting mutex.
#pragma once

#include <string>

#include "core/config/module.h"
#include "platform/ui/ui_types.h"

namespace qem::starter {

struct Generation3 {
  std::string folder;           // the generation-3 folder, ending in a separator
  std::string account;          // the starter's account text
  bool modulePresent = false;   // qemSEMrx.kvs lies in the generation-3 folder
  CqemModule module;            // bound when present
  UINT_PTR waitTimer = 0;
};

// The process's one record.
Generation3& TheGeneration3();

// Starts generation 3 unless its boot loader already runs under the starter's account: the
// module's job 0x100D (flags 0x40000000, plus 0x20000000 for the splash) when the module is
// present, else the boot loader with "-splash" as its own argument when wanted.
void StartV3(bool splash);

// Keeps the other generation's dialogs in front: of its verification window or its signing
// window, the dialog the user must see is raised above every other window (or the window
// itself when none shows). A Java frame or dialog ("SunAwtFrame", "SunAwtDialog" on Windows)
// is told by its X class where that says it, else a dialog by being owned or of the dialog
// window type.
void SuperviseDialogs();

// The 4000 ms thread timer: starts generation 3 for a program that holds "VellmarkRunVarentek".
void StartWaitTimer(unsigned periodMs = 4000);
void StopWaitTimer();

}  // namespace qem::starter
