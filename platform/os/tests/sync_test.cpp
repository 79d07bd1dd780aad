// Events, mutexes, semaphores and waits: who is released, who owns, what a wait answers.
#include "platform/os/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/temp_folder.h"
#include "platform/os/thread.h"

namespace {

using platform::testing::kLong;
using platform::testing::kShort;
using platform::testing::Owned;

// Runs events, mutexes, semaphores, critical sections and multiple waits through their Windows
// rules, with helper threads playing the other waiter or owner. The helpers get a pointer to a
// small struct or a bare handle, and report through that struct, an atomic counter or their exit
// code. Tests wait for a helper to end before they read its plain fields. Waits of zero ask for
// the state at once, but a successful one also takes the signal of an auto-reset event, a
// semaphore count or a mutex level, so the order of the checks matters.
struct WaitJob {
  HANDLE object;
  // Points to a counter on the test's stack, shared by all its waiting threads; hence atomic, and
  // the test has to outlast the threads.
  std::atomic<int>* released;
};

// Counts a real release before the thread ends, so whoever has waited for the thread's handle sees
// the count. A wait that times out is not counted and shows in the exit code.
DWORD WaitAndCount(LPVOID parameter) {
  auto* job = static_cast<WaitJob*>(parameter);
  const DWORD result = WaitForSingleObject(job->object, kLong);
  if (result == WAIT_OBJECT_0) ++*job->released;
  return result;
}

// Runs body on a thread of its own and answers its exit code.
DWORD OnOtherThread(DWORD (*body)(LPVOID), void* parameter) {
  Owned thread(CreateThread(nullptr, 0, body, parameter, 0, nullptr));
  // This value stands for a thread that could not be started or did not finish in time. No caller
  // expects it, so it fails their comparison.
  if (!thread || WaitForSingleObject(thread.get(), kLong) != WAIT_OBJECT_0) return 0xDEADu;
  DWORD code = 0;
  GetExitCodeThread(thread.get(), &code);
  return code;
}

TEST(Event, InitialStateAndResetKind) {
  struct Case {
    BOOL manual;
    BOOL initial;
    // The answers of two zero waits in a row. With an auto-reset event that starts set, the first
    // wait takes the signal and the second times out; with manual reset both succeed.
    DWORD first;
    DWORD second;
  };
  const Case kCases[] = {
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    Owned event(CreateEventA(nullptr, c.manual, c.initial, nullptr));
    ASSERT_TRUE(event);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), c.first);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), c.second);
  }
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
  Owned event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> released{0};
  WaitJob job{event.get(), &released};
  Owned a(CreateThread(nullptr, 0, WaitAndCount, &job, 0, nullptr));
  Owned b(CreateThread(nullptr, 0, WaitAndCount, &job, 0, nullptr));
  ASSERT_TRUE(a && b);
  const HANDLE waiters[] = {a.get(), b.get()};

  // It does not matter whether the threads are waiting yet: the event stays set until one of them
  // takes it.
  ASSERT_TRUE(SetEvent(event.get()));
  // Waits for the threads and not for the event, so the index tells which of the two was released
  // and has ended.
  const DWORD first = WaitForMultipleObjects(2, waiters, FALSE, kLong);
  // Has to stop the test here: a timeout or failure value would make the index below run outside
  // the array.
  ASSERT_LT(first, WAIT_OBJECT_0 + 2);
  // With two waiters, index 0 gives 1 and index 1 gives 0.
  const HANDLE other = waiters[1 - first];
  EXPECT_EQ(WaitForSingleObject(other, kShort), WAIT_TIMEOUT) << "the second waiter stays blocked";
  EXPECT_EQ(released.load(), 1);

  ASSERT_TRUE(SetEvent(event.get()));
  EXPECT_EQ(WaitForSingleObject(other, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT) << "each set was taken once";
}

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  Owned event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> released{0};
  WaitJob job{event.get(), &released};
  std::vector<Owned> threads;
  // Plain copies of the handles for the wait call, in the same order; the vector of Owned keeps
  // them open.
  std::vector<HANDLE> handles;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back(CreateThread(nullptr, 0, WaitAndCount, &job, 0, nullptr));
    ASSERT_TRUE(threads.back());
    handles.push_back(threads.back().get());
  }
  // A thread that reaches its wait only after this call still passes, as the event stays set until
  // the reset below.
  ASSERT_TRUE(SetEvent(event.get()));
  EXPECT_EQ(WaitForMultipleObjects(3, handles.data(), TRUE, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(released.load(), 3);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event.get()));
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

// The mutex goes in and the rest comes back from ProbeMutex. The release fields keep their
// defaults when the wait got the mutex, so a fresh probe is used for each run.
struct MutexProbe {
  HANDLE mutex;
  DWORD waitResult = 0;
  BOOL released = FALSE;
  DWORD releaseError = 0;
};

// From another thread: try to take the mutex (giving it back at once), else try to release it.
DWORD ProbeMutex(LPVOID parameter) {
  auto* probe = static_cast<MutexProbe*>(parameter);
  probe->waitResult = WaitForSingleObject(probe->mutex, 0);
  // Giving it back matters: a thread that ended as the owner would leave the mutex abandoned for
  // the next wait.
  if (probe->waitResult == WAIT_OBJECT_0) return ReleaseMutex(probe->mutex) ? 0 : 1;
  SetLastError(0);
  probe->released = ReleaseMutex(probe->mutex);
  // The last error belongs to the thread, so it has to be carried back in the probe; the caller's
  // own GetLastError would not show it.
  probe->releaseError = GetLastError();
  return 0;
}

TEST(Mutex, IsRecursiveAndOwnedByOneThread) {
  // Created as owned, which is the first level; the wait below adds the second, so two releases
  // are needed.
  Owned mutex(CreateMutexA(nullptr, TRUE, nullptr));
  ASSERT_TRUE(mutex);
  EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0) << "the owner takes it again";

  MutexProbe probe{mutex.get()};
  EXPECT_EQ(OnOtherThread(ProbeMutex, &probe), 0u);
  EXPECT_EQ(probe.waitResult, WAIT_TIMEOUT);
  EXPECT_FALSE(probe.released);
  EXPECT_EQ(probe.releaseError, static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  probe = MutexProbe{mutex.get()};
  EXPECT_EQ(OnOtherThread(ProbeMutex, &probe), 0u);
  EXPECT_EQ(probe.waitResult, WAIT_TIMEOUT) << "one of two levels is still held";

  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  SetLastError(0);
  // Both levels are given back, so even the former owner is refused now.
  EXPECT_FALSE(ReleaseMutex(mutex.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  probe = MutexProbe{mutex.get()};
  EXPECT_EQ(OnOtherThread(ProbeMutex, &probe), 0u);
  EXPECT_EQ(probe.waitResult, WAIT_OBJECT_0);
}

// Ends while holding two levels, on purpose. The result is that of the second wait, which succeeds
// because a mutex is recursive for its owner.
DWORD TakeTwiceAndEnd(LPVOID mutex) {
  WaitForSingleObject(mutex, 0);
  return WaitForSingleObject(mutex, 0);
}

TEST(Mutex, OwnerThatEndsLeavesItAbandoned) {
  struct Case {
    const char* name;
    void (*run)(HANDLE);
  };
  // Both ways of starting a thread are tried, since a thread that did not come from CreateThread
  // must abandon its mutexes too.
  const Case kCases[] = {
      {"CreateThread",
       [](HANDLE mutex) { EXPECT_EQ(OnOtherThread(TakeTwiceAndEnd, mutex), WAIT_OBJECT_0); }},
      {"std::thread", [](HANDLE mutex) { std::thread(TakeTwiceAndEnd, mutex).join(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Owned mutex(CreateMutexA(nullptr, FALSE, nullptr));
    ASSERT_TRUE(mutex);
    c.run(mutex.get());
    EXPECT_EQ(WaitForSingleObject(mutex.get(), kLong), WAIT_ABANDONED) << "taken, and told so";
    // Taking an abandoned mutex starts the count at one, so this release frees it and the next one
    // must fail.
    EXPECT_TRUE(ReleaseMutex(mutex.get())) << "one level, not the dead owner's two";
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0) << "abandoned only once";
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
  }
}

TEST(Semaphore, CountsBetweenZeroAndTheMaximum) {
  // Starts at 1 with a maximum of 2. One wait brings it to 0, releasing 2 brings it to 2, and one
  // more would make 3 and is refused as a whole.
  Owned semaphore(CreateSemaphoreA(nullptr, 1, 2, nullptr));
  ASSERT_TRUE(semaphore);
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore.get(), 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  SetLastError(0);
  // A release by zero is an error and not a way to read the count.
  EXPECT_FALSE(ReleaseSemaphore(semaphore.get(), 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0)
      << "the failed release added nothing";
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);

  // In turn: a maximum that is not positive, a negative initial count, and an initial count above
  // the maximum.
  const std::pair<LONG, LONG> kInvalid[] = {{0, 0}, {-1, 1}, {3, 2}};
  for (const auto& [initial, maximum] : kInvalid) {
    SCOPED_TRACE(testing::Message() << initial << "/" << maximum);
    SetLastError(0);
    EXPECT_FALSE(CreateSemaphoreA(nullptr, initial, maximum, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(WaitForMultipleObjects, AnyTakesTheLowestSignalledIndex) {
  // Stays unset at index 0, so the answers below show real positions in the array.
  Owned off(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Owned b(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  Owned c(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  const HANDLE set[] = {off.get(), b.get(), c.get()};
  // Index 1 and index 2 are both set; the lower one is taken and resets itself. The next call
  // therefore finds index 2, and the third finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_TIMEOUT);
  const HANDLE twice[] = {c.get(), c.get()};
  ASSERT_TRUE(SetEvent(c.get()));
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0)
      << "one handle twice is fine for any";
}

DWORD SetEventLater(LPVOID event) {
  // Gives the test's thread time to be inside its wait before the event is set. The result is the
  // same if it is late.
  Sleep(20);
  return SetEvent(event) ? 0 : 1;
}

TEST(WaitForMultipleObjects, AllTakesEverythingInOneStepOrNothing) {
  Owned a(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  Owned b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  const HANDLE set[] = {a.get(), b.get()};
  // Only the first event is set, so the wait must time out, and it must not use up that event on
  // the way.
  EXPECT_EQ(WaitForMultipleObjects(2, set, TRUE, kShort), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(a.get(), 0), WAIT_OBJECT_0) << "a failed wait for all took nothing";

  // The check above consumed the signal, so it is set again; the second event follows from the
  // other thread during the wait.
  ASSERT_TRUE(SetEvent(a.get()));
  Owned setter(CreateThread(nullptr, 0, SetEventLater, b.get(), 0, nullptr));
  ASSERT_TRUE(setter);
  EXPECT_EQ(WaitForMultipleObjects(2, set, TRUE, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, set, FALSE, 0), WAIT_TIMEOUT) << "both were taken";
  EXPECT_EQ(WaitForSingleObject(setter.get(), kLong), WAIT_OBJECT_0);

  Owned mutex(CreateMutexA(nullptr, FALSE, nullptr));
  std::thread(TakeTwiceAndEnd, mutex.get()).join();
  ASSERT_TRUE(SetEvent(a.get()));
  const HANDLE withAbandoned[] = {a.get(), mutex.get()};
  // Everything was taken, but the mutex at index 1 had lost its owner, so the answer is the
  // abandoned base plus that index.
  EXPECT_EQ(WaitForMultipleObjects(2, withAbandoned, TRUE, kLong), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
}

// An object with a valid handle but nothing to wait for, which separates the wrong kind of object
// from a bad handle value.
struct NotWaitable final : platform::HandleObject {};

TEST(WaitForMultipleObjects, BadArgumentsFail) {
  Owned event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  Owned other(platform::TokenToHandle(platform::HandleInsert(std::make_shared<NotWaitable>())));
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  // One handle more than the limit. The handle is valid and repeats are allowed in a wait for any,
  // so the count is the one thing wrong.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event.get());

  struct Case {
    const char* name;
    std::vector<HANDLE> handles;
    BOOL all;
    DWORD error;
  };
  const Case kCases[] = {
      {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
      {"too many handles", many, FALSE, ERROR_INVALID_PARAMETER},
      {"one object twice in a wait for all",
       {event.get(), event.get()},
       TRUE,
       ERROR_INVALID_PARAMETER},
      {"invalid handle value", {event.get(), INVALID_HANDLE_VALUE}, FALSE, ERROR_INVALID_HANDLE},
      {"closed handle", {closed}, FALSE, ERROR_INVALID_HANDLE},
      {"handle that is not waitable", {other.get()}, FALSE, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // An empty vector may answer a null pointer; a real address makes the count of zero the only
    // bad argument.
    const HANDLE* handles = c.handles.empty() ? &closed : c.handles.data();
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), handles, c.all, 0),
              WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(other.get())) << "not an event";
}

TEST(Waits, TimeOutsEndTheWait) {
  Owned event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  for (DWORD milliseconds : {0u, 1u, 50u}) {
    SCOPED_TRACE(milliseconds);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event.get(), milliseconds), WAIT_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound catches a wait that ends early. The upper one leaves ten seconds of slack,
    // so a busy machine does not fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(milliseconds));
    EXPECT_LT(elapsed, std::chrono::milliseconds(milliseconds + 10000));
  }
}

TEST(NamedObjects, SecondCreateAndOpenReachTheSameObject) {
  const char* kName = "qemtest-named-event";
  // Plants the very value a second create would report, so the check below proves that the first
  // create clears it.
  SetLastError(ERROR_ALREADY_EXISTS);
  Owned first(CreateEventA(nullptr, TRUE, FALSE, kName));
  ASSERT_TRUE(first);
  EXPECT_EQ(GetLastError(), 0u) << "a new object clears the last error";
  // Asks for the opposite reset kind and initial state, so the waits below can tell whose settings
  // hold.
  Owned second(CreateEventA(nullptr, FALSE, TRUE, kName));
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_TIMEOUT)
      << "the second create's state is ignored";
  ASSERT_TRUE(SetEvent(first.get()));
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0)
      << "still the first create's manual reset";
  // The "Local\" prefix leads to the same object as the bare name.
  Owned opened(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\qemtest-named-event"));
  ASSERT_TRUE(opened);

  // Events, mutexes and semaphores share one set of names, so creating or opening another kind
  // under the event's name fails with an invalid handle and not with "not found".
  const std::pair<const char*, HANDLE (*)(const char*)> kOtherKinds[] = {
      {"CreateMutexA", [](const char* name) { return CreateMutexA(nullptr, FALSE, name); }},
      {"CreateSemaphoreA", [](const char* name) { return CreateSemaphoreA(nullptr, 0, 1, name); }},
      {"OpenMutexA", [](const char* name) { return OpenMutexA(SYNCHRONIZE, FALSE, name); }},
      {"OpenSemaphoreA", [](const char* name) { return OpenSemaphoreA(SYNCHRONIZE, FALSE, name); }},
  };
  for (const auto& [call, open] : kOtherKinds) {
    SCOPED_TRACE(call);
    SetLastError(0);
    EXPECT_FALSE(open(kName));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }

  // Two of the three handles go; the object and its set state have to live on through the third.
  first.reset();
  second.reset();
  EXPECT_EQ(WaitForSingleObject(opened.get(), 0), WAIT_OBJECT_0) << "alive while a handle is open";
  opened.reset();
  SetLastError(0);
  EXPECT_FALSE(OpenEventA(SYNCHRONIZE, FALSE, kName)) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Asks for ownership of a mutex that already exists. Had the request been granted, the wait would
// succeed as a recursive one; a timeout shows that the creating thread still owns it. An exit code
// of 1 means the name did not lead to the existing mutex.
DWORD CreateNamedMutexOwned(LPVOID) {
  Owned mutex(CreateMutexA(nullptr, TRUE, "qemtest-named-mutex"));
  if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
  return WaitForSingleObject(mutex.get(), 0);
}

TEST(NamedObjects, SecondCreateOfAMutexDoesNotTakeIt) {
  Owned mutex(CreateMutexA(nullptr, TRUE, "qemtest-named-mutex"));
  ASSERT_TRUE(mutex);
  EXPECT_EQ(OnOtherThread(CreateNamedMutexOwned, nullptr), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex.get()));

  Owned semaphore(CreateSemaphoreA(nullptr, 1, 1, "qemtest-named-semaphore"));
  Owned again(CreateSemaphoreA(nullptr, 1, 1, "qemtest-named-semaphore"));
  ASSERT_TRUE(semaphore && again);
  // Takes the single count through one handle, so the wait through the other finds none.
  EXPECT_EQ(WaitForSingleObject(again.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT) << "one count, shared";
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  // Starts as true, so the check passes only if the other thread really was refused.
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&section);
  // Two leaves match the enter and the successful try; after one alone the section would still be
  // held.
  LeaveCriticalSection(&section);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&section);
    if (otherGotIt) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(otherGotIt);

  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&section);
        // A plain variable with a separate read and write: without exclusion, updates would be
        // lost and the sum would fall short of 4 times 20000.
        counter = counter + 1;
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
  // Comes after every thread has been joined, as a section must not be deleted while someone holds
  // it or waits for it.
  DeleteCriticalSection(&section);
}

}  // namespace
