// Message loops: the loop of a process without a UI, and the hook for an outside event loop.
#pragma once

#include "platform/os/export.h"

namespace platform {

// GetMessageA / TranslateMessage / DispatchMessageA until WM_QUIT; returns its exit code, or
// -1 when GetMessageA fails.
QEM_PLATFORM_API int RunMessageLoop() noexcept;

// A descriptor of the calling thread's queue for an outside event loop (the Qt glue): it polls
// readable while messages are pending (sent, posted, a quit request) or a timer is due. The
// loop then calls PeekMessageA(PM_REMOVE) and DispatchMessageA until PeekMessageA returns
// FALSE, which leaves the descriptor unreadable again. Never read from it or close it; it lives
// as long as the thread. -1 with the last error when it cannot be made.
QEM_PLATFORM_API int QueueEventFd() noexcept;

}  // namespace platform
