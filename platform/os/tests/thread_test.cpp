// Threads: ids, exit codes through the handle, suspension, and handles that outlive nothing.
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/temp_folder.h"

namespace {

using platform::testing::kLong;
using platform::testing::kShort;
using platform::testing::Owned;

// Shared by pointer with WaitForGate and without a lock: the test fills gate and exitCode before
// CreateThread, and reads seenId only once its wait on the thread has succeeded.
struct GatedJob {
  HANDLE gate;
  DWORD seenId = 0;
  DWORD exitCode = 0;
};

// A wait that ends in any way but with the gate open gives 0xBAD, so a timeout can't pass for the
// exit code the job asked for.
DWORD WaitForGate(LPVOID parameter) {
  auto* job = static_cast<GatedJob*>(parameter);
  job->seenId = GetCurrentThreadId();
  return WaitForSingleObject(job->gate, kLong) == WAIT_OBJECT_0 ? job->exitCode : 0xBADu;
}

TEST(Thread, ExitCodeIsStillActiveUntilTheRoutineReturns) {
  // Counted before the inner scope opens its handles and again after that scope has ended, so an
  // event or thread handle that is not given back shows as a difference.
  const std::size_t handlesBefore = platform::HandleCount();
  {
    Owned gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    GatedJob job{gate.get()};
    job.exitCode = 42;
    DWORD id = 0;
    Owned thread(CreateThread(nullptr, 0, WaitForGate, &job, 0, &id));
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    // The gate is still closed, so the routine is held in its wait and STILL_ACTIVE is no race
    // with its return.
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(gate.get()));
    ASSERT_EQ(WaitForSingleObject(thread.get(), kLong), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(job.seenId, id) << "the id given out is the one the thread sees";
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0)
        << "an ended thread stays signalled";
  }
  EXPECT_EQ(platform::HandleCount(), handlesBefore);
}

DWORD ReturnParameter(LPVOID parameter) {
  // The number travels in the pointer itself, so there is no object that has to outlive the
  // thread.
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST(Thread, ExitCodeKeepsAllThirtyTwoBits) {
  // A code cut to its low eight bits would turn 0xC0000005 into 5 and 0xFFFFFFFF into 255.
  for (DWORD expected : {0u, 1u, 0xC0000005u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(expected);
    Owned thread(CreateThread(nullptr, 64 * 1024, ReturnParameter,
                              reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(expected)), 0,
                              nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.get(), kLong), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, expected);
  }
}

DWORD MarkRan(LPVOID flag) {
  static_cast<std::atomic<bool>*>(flag)->store(true);
  return 7;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  DWORD id = 0;
  Owned thread(CreateThread(nullptr, 0, MarkRan, &ran, CREATE_SUSPENDED, &id));
  ASSERT_TRUE(thread);
  EXPECT_NE(id, 0u) << "a suspended thread has its id already";
  // The wait gives a thread that was wrongly started the time to set the flag; looking at the flag
  // at once could pass by luck.
  EXPECT_EQ(WaitForSingleObject(thread.get(), kShort), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  // The result is the suspend count before the call: 1 here, and 0 below, where the thread is no
  // longer suspended and has ended.
  EXPECT_EQ(ResumeThread(thread.get()), 1u);
  ASSERT_EQ(WaitForSingleObject(thread.get(), kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(thread.get()), 0u);
}

// Takes an array of two handles, the gate to wait for and then the event to set. The array lives
// on the test's stack, and the test's last wait keeps it there until the second handle has been
// read.
DWORD SignalAfterGate(LPVOID parameter) {
  auto* events = static_cast<HANDLE*>(parameter);
  WaitForSingleObject(events[0], kLong);
  return SetEvent(events[1]) ? 0 : 1;
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
  Owned gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Owned done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HANDLE events[] = {gate.get(), done.get()};
  HANDLE thread = CreateThread(nullptr, 0, SignalAfterGate, events, 0, nullptr);
  ASSERT_TRUE(thread);
  // The thread is still held at the gate here, so its handle goes while it runs; after this the
  // done event is the only sign of its progress.
  EXPECT_TRUE(CloseHandle(thread));
  ASSERT_TRUE(SetEvent(gate.get()));
  EXPECT_EQ(WaitForSingleObject(done.get(), kLong), WAIT_OBJECT_0);
}

TEST(Thread, BadArgumentsFail) {
  SetLastError(0);
  EXPECT_FALSE(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // An open handle, but of the wrong kind: the calls must look at the type of the object and not
  // just at whether the handle exists.
  Owned event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  DWORD code = 0;
  for (HANDLE handle : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), event.get()}) {
    // Reset on each pass, or the error left by the handle before would satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ResumeThread(handle), 0xFFFFFFFFu);
  }
}

TEST(Thread, IdsAndSleeping) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
  Sleep(0);
  Sleep(1);
  // Zero means that the time ran out; an alertable sleep ended by a queued call would give another
  // value.
  EXPECT_EQ(SleepEx(1, TRUE), 0u);
}

}  // namespace
