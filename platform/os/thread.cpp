// Threads on pthreads: each one's handle is a waitable object that is signalled when its routine ends.
#include "platform/os/thread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/os/fault.h"
#include "platform/os/internal/owned_mutexes.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"

namespace platform {
namespace {

// Runs a caller's routine on a detached pthread and reports its end through a handle. CreateThread
// enters a ThreadObject in the handle table and gives the new thread a shared reference of its
// own, so the object survives whichever side lets go first. On that thread Run publishes the id,
// waits for the suspend count to reach zero, calls the routine and then records the exit code.
// ResumeThread and GetExitCodeThread find the same object through its handle. Start-up state has
// its own mutex and condition variable, apart from the wait lock that guards the ending.
class ThreadObject final : public WaitableObject {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
      : m_start(start), m_parameter(parameter), m_suspendCount(suspended ? 1 : 0) {}

  bool IsSignalledFor(DWORD) const override { return m_bEnded; }
  bool Acquire(DWORD) override { return false; }

  // The flag decides, not the stored code, so a routine that itself returns 259 reads the same
  // before and after its end.
  DWORD ExitCode() const {
    std::lock_guard lock(WaitLock());
    return m_bEnded ? m_exitCode : STILL_ACTIVE;
  }

  // On the new thread: announce the id, wait out a suspension, run, then signal the end.
  void Run() {
    {
      std::unique_lock lock(m_startMutex);
      // Set before the suspension wait: CreateThread may be blocked in ThreadId(), and a suspended
      // thread must still answer it.
      m_threadId = GetCurrentThreadId();
      m_startChanged.notify_all();
      m_startChanged.wait(lock, [this] { return m_suspendCount == 0; });
    }
    const DWORD code = m_start(m_parameter);
    // Before the handle is signalled, so a waiter on the thread finds its mutexes abandoned.
    internal::AbandonOwnedMutexes();
    // Code and flag change in one step, so whoever sees the thread ended also sees its final code.
    ChangeState([&] {
      m_exitCode = code;
      m_bEnded = true;
    });
  }

  // Blocks until Run has stored the id; 0 stands for "not started yet".
  DWORD ThreadId() {
    std::unique_lock lock(m_startMutex);
    m_startChanged.wait(lock, [this] { return m_threadId != 0; });
    return m_threadId;
  }

  DWORD Resume() {
    std::lock_guard lock(m_startMutex);
    const DWORD previous = m_suspendCount;
    // The test for zero comes first, so resuming a running thread cannot wrap the unsigned count.
    if (previous > 0 && --m_suspendCount == 0) m_startChanged.notify_all();
    return previous;
  }

 private:
  const LPTHREAD_START_ROUTINE m_start;
  const LPVOID m_parameter;
  std::mutex m_startMutex;
  std::condition_variable m_startChanged;
  DWORD m_threadId = 0;             // under m_startMutex
  DWORD m_suspendCount;             // under m_startMutex
  DWORD m_exitCode = STILL_ACTIVE;  // under the wait lock
  bool m_bEnded = false;            // under the wait lock
};

// Being noexcept, it turns an exception that leaves the routine into std::terminate.
void* ThreadEntry(void* argument) noexcept {
  // The one hand-over of ownership through pthread_create's void*.
  std::unique_ptr<std::shared_ptr<ThreadObject>> holder(
      static_cast<std::shared_ptr<ThreadObject>*>(argument));
  // This reference keeps the object alive after the handle is closed; the heap cell that carried
  // it is freed before the routine runs.
  const std::shared_ptr<ThreadObject> self = std::move(*holder);
  holder.reset();
  self->Run();
  return nullptr;
}

// Raises the request to the pthread minimum, then rounds up to whole pages: with 4096-byte pages,
// 20000 becomes 20480 if the minimum is no larger.
std::size_t StackSize(SIZE_T requested) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t size = std::max<std::size_t>(requested, PTHREAD_STACK_MIN);
  return (size + page - 1) / page * page;
}

}  // namespace
}  // namespace platform

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) noexcept {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto thread = std::make_shared<platform::ThreadObject>(
        lpStartAddress, lpParameter, (dwCreationFlags & CREATE_SUSPENDED) != 0);
    // The handle exists before the thread does, so a failed pthread_create has to erase it again.
    const DWORD token = platform::HandleInsert(thread);
    auto holder = std::make_unique<std::shared_ptr<platform::ThreadObject>>(thread);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread; its end is observed through the handle.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (dwStackSize > 0) pthread_attr_setstacksize(&attributes, platform::StackSize(dwStackSize));
    pthread_t id;
    const int rc = pthread_create(&id, &attributes, platform::ThreadEntry, holder.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
      platform::HandleErase(token);
      SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : platform::Win32ErrorFromErrno(rc));
      return nullptr;
    }
    holder.release();  // the thread owns it now
    // Waits for the new thread to announce itself, which it does even when created suspended.
    if (lpThreadId) *lpThreadId = thread->ThreadId();
    return platform::TokenToHandle(token);
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return nullptr;
  }
}

DWORD ResumeThread(HANDLE hThread) noexcept {
  const auto thread = platform::HandleGet<platform::ThreadObject>(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  return thread->Resume();
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) noexcept {
  const auto thread = platform::HandleGet<platform::ThreadObject>(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() noexcept { return static_cast<DWORD>(gettid()); }

DWORD GetCurrentProcessId() noexcept { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD dwMilliseconds) noexcept {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

DWORD SleepEx(DWORD dwMilliseconds, BOOL) noexcept {
  Sleep(dwMilliseconds);
  return 0;
}
