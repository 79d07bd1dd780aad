// Per-thread message queues: posting, sending and retrieving messages within and across processes.
//
// Every thread gets a queue on its first call here or its first window. Retrieval follows
// Windows' order: sent messages are processed first (their window procedure is called inside
// GetMessageA / PeekMessageA), then posted messages in order, then the quit request of
// PostQuitMessage, then WM_TIMER of a due timer (timer.h). WM_QUIT is returned whatever the
// filter.
//
// A sent message to a window of the calling thread calls its procedure directly. To another
// thread it is queued there, and the caller waits; while it waits it processes messages sent
// to its own thread, so a target that sends back does not deadlock. To another process it
// travels over that process's message socket (in the runtime folder, one per process with
// windows) and the caller waits likewise. Only the message number, wParam and lParam travel.
// To another thread or process, WM_COPYDATA carries a copy of the COPYDATASTRUCT's bytes and
// WM_SETTEXT a copy of the text, so a send that timed out leaves nothing pointing at the caller.
// Other messages below WM_USER that carry pointers (WM_GETTEXT, WM_CREATE, WM_NCCREATE) are
// refused across processes with ERROR_NOT_SUPPORTED, and posting any of them anywhere
// (PostMessageA, SendNotifyMessageA to another thread) fails with ERROR_MESSAGE_SYNC_ONLY.
// A target process that has ended, or ends while the caller waits, gives 0 with
// ERROR_INVALID_WINDOW_HANDLE: the wait never outlives the peer.
//
// HWND_BROADCAST reaches every top-level window of the session (message-only windows and
// children excluded), one window after the other.
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

// Waits for a message. Returns 0 for WM_QUIT, -1 for a bad hWnd (ERROR_INVALID_WINDOW_HANDLE:
// hWnd must be a window of the calling thread, (HWND)-1 for thread messages only, or null for
// all) or a null lpMsg (ERROR_INVALID_PARAMETER), else nonzero. wMsgFilterMin/Max 0/0 take all.
QEM_PLATFORM_API BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                  UINT wMsgFilterMax) noexcept;
// As GetMessageA without waiting; FALSE when nothing matches. wRemoveMsg: PM_REMOVE or
// PM_NOREMOVE (PM_NOYIELD is accepted and ignored).
QEM_PLATFORM_API BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                   UINT wRemoveMsg) noexcept;
// Nothing to translate without a keyboard: returns FALSE.
QEM_PLATFORM_API BOOL TranslateMessage(const MSG* lpMsg) noexcept;
// Calls the procedure of the message's window, which must belong to the calling thread
// (ERROR_WINDOW_OF_OTHER_THREAD otherwise). WM_TIMER with a non-null lParam calls that
// TIMERPROC instead, but only when it is the procedure of a live timer of this thread with
// that window and id: a posted WM_TIMER cannot make the thread jump to an address.
QEM_PLATFORM_API LRESULT DispatchMessageA(const MSG* lpMsg) noexcept;

// Queues the message for hWnd's thread and returns at once; hWnd null posts to the calling
// thread, HWND_BROADCAST to every top-level window. ERROR_NOT_ENOUGH_QUOTA when the target
// queue holds 10000 messages; a post to another process whose queue is full waits (that
// process reads no more from this one until it has room) and gives ERROR_NOT_ENOUGH_QUOTA
// after a second. A post that returned TRUE is never dropped, and one process's posts arrive
// in the order it made them.
QEM_PLATFORM_API BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept;
// Posts a message without a window to the thread (of this or another process).
// ERROR_INVALID_THREAD_ID when no such thread has a queue; a thread of another process is
// checked only for having a process with a message socket.
QEM_PLATFORM_API BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam,
                                         LPARAM lParam) noexcept;
// Asks the calling thread's loop to end: GetMessageA returns 0 with wParam nExitCode once the
// posted messages before it are taken.
QEM_PLATFORM_API void PostQuitMessage(int nExitCode) noexcept;

// The window procedure's result, or 0 (with ERROR_INVALID_WINDOW_HANDLE for a bad or vanished
// target). Waits without limit for a live target, like Windows.
QEM_PLATFORM_API LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept;
// As SendMessageA, waiting at most uTimeout ms per window. fuFlags: SMTO_NORMAL (the caller
// processes messages sent to it while it waits), SMTO_BLOCK (it does not), SMTO_ABORTIFHUNG
// (give up at once on a thread that has not looked at its queue for 5 s while messages wait).
// Returns nonzero and the result in *lpdwResult (optional), or 0 with ERROR_TIMEOUT or
// ERROR_INVALID_WINDOW_HANDLE. A message that timed out may still be processed later.
// With HWND_BROADCAST, every top-level window gets the message; *lpdwResult is not set.
QEM_PLATFORM_API LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                             UINT fuFlags, UINT uTimeout,
                                             PDWORD_PTR lpdwResult) noexcept;
// A window of the calling thread: its procedure is called at once. Otherwise the message goes
// with the sent messages of the target thread (ahead of posted ones) and the call returns
// without waiting for the result.
QEM_PLATFORM_API BOOL SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam,
                                         LPARAM lParam) noexcept;

// A message id in 0xC000..0xFFFF for the name, compared case-insensitively, equal in every
// process of the session: the session's atom table keeps the first name given for each id,
// and a name whose slot is taken by another name gets the next free one. 0 with
// ERROR_INVALID_PARAMETER for a null, empty or 256-byte-or-longer name, ERROR_NOT_ENOUGH_MEMORY
// when the table is full.
QEM_PLATFORM_API UINT RegisterWindowMessageA(LPCSTR lpString) noexcept;
