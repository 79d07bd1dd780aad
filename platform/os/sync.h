// Events, mutexes, semaphores, critical sections and the waits on them, with Windows' semantics.
//
// Every waitable object is a WaitableObject in the handle table. The objects of this process
// share one wait mechanism: their state changes under one process-wide lock, and each change
// wakes the waiters of the process through one condition variable; a waiter re-tests its own
// objects and sleeps again. No waiter polls. A wait for all objects takes them in one step under
// that lock, so it never holds some while waiting for the rest.
//
// Names. CreateEventA/CreateMutexA/CreateSemaphoreA with a name, and the Open* calls, reach the
// session's table of named objects (internal/session_table.h: a file in platform::RuntimeDir()
// mapped by every process of the user), so a name means the same object in every process. One
// namespace for all three kinds and file mappings, names compared exactly, "Local\" dropped, at
// most 260 characters (ERROR_FILENAME_EXCED_RANGE). An object lives while any process holds a
// handle to it; one whose holders all died goes when it is next looked up. A second create of a
// name answers a new handle to the same object with ERROR_ALREADY_EXISTS (its other arguments are
// ignored), a name held by another kind answers null with ERROR_INVALID_HANDLE. Without a usable
// session table a named create or open answers null with ERROR_ACCESS_DENIED: never an object
// private to the process, which would let a second instance past a single-instance guard.
// Unnamed objects never leave the process.
//
// Named objects. A named mutex is a robust, process-shared, recursive pthread mutex in the table:
// owned by a thread, abandoned when that thread or its process ends (the next wait answers
// WAIT_ABANDONED_0 + i). Events and semaphores are records under the table's robust lock. A wait
// whose set holds a named object tests every object under the process wait lock and the table's
// lock, then sleeps on the table's generation word (a futex); every change of a named object, in
// any process, bumps it and wakes the sleepers, and while such waits exist in this process,
// changes of in-process objects bump it too. The death of a mutex's owner wakes nobody: a wait
// for a named mutex alone blocks in the mutex itself (woken at once), and a wait for a named
// mutex among other objects re-tests every 50 ms as a safety net.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_ABANDONED WAIT_ABANDONED_0
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x00000002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x00000001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x00000002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

namespace platform {

// Base of every object a wait can name: events, mutexes, semaphores, threads, processes and
// message queues. Subclasses (in this library or others) keep the state that waits look at behind
// the process wait lock and change it only through ChangeState.
class QEM_PLATFORM_API WaitableObject : public HandleObject {
 public:
  // Whether a wait by that thread would be satisfied now. Called with the wait lock held.
  virtual bool IsSignalledFor(DWORD threadId) const = 0;
  // Takes the signal for that thread, right after IsSignalledFor answered true and under the same
  // hold of the lock (an auto-reset event resets, a semaphore counts down, a mutex becomes owned).
  // true when the object was a mutex abandoned by its previous owner.
  virtual bool Acquire(DWORD threadId) = 0;

 protected:
  // Runs change() under the wait lock, then wakes every waiter of the process.
  template <class F>
  static void ChangeState(F&& change) {
    {
      std::lock_guard lock(WaitLock());
      change();
    }
    WakeWaiters();
  }
  // The process wait lock, for reading state consistently (GetExitCodeThread, ...).
  static std::mutex& WaitLock() noexcept;
  static void WakeWaiters() noexcept;
};

// Waits until one object (waitAll false: the lowest index) or all of them are signalled for the
// calling thread, and takes them. Answers WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i (for all: i of
// the first abandoned mutex), or WAIT_TIMEOUT; INFINITE waits for ever, 0 only tests.
// Null entries are not allowed (the caller checks its handles).
QEM_PLATFORM_API DWORD WaitForObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                                      bool waitAll, DWORD milliseconds) noexcept;

}  // namespace platform

// Waits on an event, mutex, semaphore, thread or process handle. WAIT_FAILED with ERROR_INVALID_HANDLE for
// any other or unknown handle.
QEM_PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) noexcept;

// As WaitForObjects over handles. WAIT_FAILED with ERROR_INVALID_PARAMETER for nCount 0 or above
// MAXIMUM_WAIT_OBJECTS, or one object named twice in a wait for all; with ERROR_INVALID_HANDLE for
// a handle that is not waitable.
QEM_PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                              DWORD dwMilliseconds) noexcept;

// Events: manual-reset ones stay signalled until ResetEvent and release every waiter; auto-reset
// ones release exactly one waiter per SetEvent and reset themselves. Null on failure.
QEM_PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                     BOOL bInitialState, LPCSTR lpName) noexcept;
// Errors: ERROR_FILE_NOT_FOUND when no object has the name, ERROR_INVALID_HANDLE when another
// kind has it, ERROR_INVALID_PARAMETER for a null name. Access rights are accepted and ignored.
QEM_PLATFORM_API HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                   LPCSTR lpName) noexcept;
QEM_PLATFORM_API BOOL SetEvent(HANDLE hEvent) noexcept;
QEM_PLATFORM_API BOOL ResetEvent(HANDLE hEvent) noexcept;

// Mutexes: recursive, owned by a thread. A thread that ends while owning one leaves it abandoned:
// the next wait takes it and answers WAIT_ABANDONED_0 + i.
QEM_PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                     LPCSTR lpName) noexcept;
QEM_PLATFORM_API HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                   LPCSTR lpName) noexcept;
// Gives up one level of ownership. FALSE with ERROR_NOT_OWNER (288) for a thread that does not own it.
QEM_PLATFORM_API BOOL ReleaseMutex(HANDLE hMutex) noexcept;

// Semaphores: ERROR_INVALID_PARAMETER unless 0 <= initial <= maximum and maximum > 0.
QEM_PLATFORM_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes,
                                         LONG lInitialCount, LONG lMaximumCount,
                                         LPCSTR lpName) noexcept;
QEM_PLATFORM_API HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                       LPCSTR lpName) noexcept;
// Adds lReleaseCount (> 0); FALSE with ERROR_TOO_MANY_POSTS (298), and no change, past the maximum.
QEM_PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount,
                                       LPLONG lpPreviousCount) noexcept;

// A critical section: the struct holds a recursive mutex, constructed in place by
// InitializeCriticalSection and destroyed by DeleteCriticalSection. Like Windows' it must not be
// copied or moved while initialised; leaving one that the thread does not own is ignored.
struct CRITICAL_SECTION {
  alignas(8) BYTE opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

QEM_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept;
QEM_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept;
QEM_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept;
QEM_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept;
QEM_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept;
