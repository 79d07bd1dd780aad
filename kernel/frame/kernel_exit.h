// CqemKernelExit: the kernel's exit (job 0x100F, the exit command, shutdown).
#pragma once

#include "platform/os/types.h"

class CqemSEM;

// Runs once at a time (the kernel window's busy mark): while another command holds the mark (an
// exit in progress, or a kernel dialog such as the about box or the settings sheet, whose
// nested loop brings the job here) it does nothing and answers 0xE100F004 at once, so the
// caller learns that the kernel runs on. Otherwise it answers 0x21000001 after it stops the identification threads and the readers' watching, empties the token list and
// tells the kernel host processes to end: the restarter gets WM_QUIT, the host WM_QUERYENDSESSION
// and its notification callback (with the in-process tray only the callback, with WM_QUIT).
[[nodiscard]] DWORD CqemKernelExit(CqemSEM& sem);
