// CqemWaitForProcess: waits for a process on the GUI thread while Qt's loop (and with it the
// window messages) keeps running, the caller's window held modal.
#pragma once

#include "platform/os/types.h"

class QWidget;

// Until the process has ended (its handle, which stays open, is signalled): the window (may be
// null) takes no input meanwhile, every other event and window message is dispatched. Returns
// at once for a null handle.
void CqemWaitForProcess(HANDLE process, QWidget* window);
