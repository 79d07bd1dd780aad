// CqemKernelExit: the kernel's exit (job 0x100F, the exit command, shutdown).
#pragma once

class CqemSEM;

// Runs once at a time (the kernel window's busy mark): a second exit while one runs returns
// at once. Writes the exit's log lines. Stopping the identification threads and the readers'
// watching, and telling the kernel host processes to end, come with the reader list and the
// kernel host.
void CqemKernelExit(CqemSEM& sem);
