// Which processes live: a pid with its start time names one process, even after pid reuse.
#pragma once

#include "platform/os/types.h"

namespace platform::ui {

// The process's start time in clock ticks since boot, or 0 when it does not exist or has ended
// (a zombie counts as ended).
ULONGLONG ProcessStartTime(DWORD pid);

// True while the process that started at startTime runs.
bool ProcessAlive(DWORD pid, ULONGLONG startTime);

DWORD CurrentProcessId();
ULONGLONG CurrentProcessStartTime();
DWORD CurrentThreadId();

// The process a thread id belongs to, or 0 when no such thread runs.
DWORD ProcessOfThread(DWORD tid);

}  // namespace platform::ui
