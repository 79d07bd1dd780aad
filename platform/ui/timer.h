// Window and thread timers: WM_TIMER is made when the queue is otherwise empty, as on Windows.
//
// A timer does not queue messages: when a thread looks at its queue and nothing else matches,
// a due timer yields one WM_TIMER (wParam the id, lParam its TIMERPROC or 0) and, once removed,
// is due again uElapse ms later. So a thread that is busy for several periods gets one
// WM_TIMER, not one per period. Timers belong to the calling thread.
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

// hWnd a window of the calling thread: creates or resets the timer nIDEvent of that window and
// returns nonzero. hWnd null: resets the calling thread's timer nIDEvent if it has one, else
// creates a thread timer with a new id and returns that id. uElapse is clamped to
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. 0 with ERROR_INVALID_WINDOW_HANDLE for a bad window,
// ERROR_ACCESS_DENIED for a window of another thread.
QEM_PLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse,
                                   TIMERPROC lpTimerFunc) noexcept;
// FALSE with ERROR_INVALID_PARAMETER when the calling thread has no such timer.
QEM_PLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) noexcept;
