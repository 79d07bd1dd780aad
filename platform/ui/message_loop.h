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

// What a thread that waits for another process's answer (a call into a local server) lets run
// besides its queue: on the thread of an outside event loop (Qt's), a function that handles that
// loop's window-system events and its posted events, without user input, timers or descriptors,
// so the thread's windows repaint what other windows uncover while it waits. The wait calls it
// whenever it wakes and at least every kWaitingRepaintInterval; never within itself. The calling
// thread's own; null removes it.
using WaitingRepaint = void (*)();
inline constexpr int kWaitingRepaintIntervalMs = 40;
QEM_PLATFORM_API void SetWaitingRepaint(WaitingRepaint repaint) noexcept;
// Runs the calling thread's function, if it has one and is not running it already; false when
// it has none (so the wait needs no interval).
QEM_PLATFORM_API bool RunWaitingRepaint() noexcept;
QEM_PLATFORM_API bool HasWaitingRepaint() noexcept;

}  // namespace platform
