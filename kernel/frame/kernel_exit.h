// CqemKernelExit: the kernel's exit (job 0x100F, the exit command, shutdown).
#pragma once

class CqemSEM;

// Runs once at a time (the kernel window's busy mark): a second exit while one runs returns
// at once. Stops the identification threads and the readers' watching, empties the token list and
// tells the kernel host processes to end: the restarter gets WM_QUIT, the host WM_QUERYENDSESSION
// and its notification callback (with the in-process tray only the callback, with WM_QUIT).
void CqemKernelExit(CqemSEM& sem);
