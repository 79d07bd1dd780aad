// Threads with Windows' calls: creation, thread and process ids, exit codes, sleeping.
//
// A thread handle is a waitable token (platform/os/sync.h): it is signalled once the thread's
// routine has returned and the mutexes it still owned are abandoned. Closing the handle does not
// stop the thread; there is no TerminateThread.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259u
#endif
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// Starts lpStartAddress(lpParameter) on a new thread; its return value becomes the exit code.
// dwStackSize 0 takes the default; CREATE_SUSPENDED holds the routine until ResumeThread.
// *lpThreadId (optional) receives the id that GetCurrentThreadId answers in the new thread.
// An exception leaving the routine ends the process, as an unhandled one does on Windows.
// Errors: ERROR_INVALID_PARAMETER for a null routine, ERROR_NOT_ENOUGH_MEMORY when no thread can
// be made.
QEM_PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                     LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                     DWORD dwCreationFlags, LPDWORD lpThreadId) noexcept;

// Counts the suspension down and lets the thread run at zero. Answers the previous count (0 for a
// running thread), or 0xFFFFFFFF with ERROR_INVALID_HANDLE.
QEM_PLATFORM_API DWORD ResumeThread(HANDLE hThread) noexcept;

// STILL_ACTIVE (259) while the thread runs, then its exit code.
// Errors: ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER for a null lpExitCode.
QEM_PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) noexcept;

// The kernel's thread id (as /proc shows it); unique among the threads alive in the system.
QEM_PLATFORM_API DWORD GetCurrentThreadId() noexcept;
QEM_PLATFORM_API DWORD GetCurrentProcessId() noexcept;

// Sleep(0) yields; INFINITE sleeps for ever.
QEM_PLATFORM_API void Sleep(DWORD dwMilliseconds) noexcept;
// As Sleep; there are no asynchronous procedure calls, so it always answers 0.
QEM_PLATFORM_API DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable) noexcept;
