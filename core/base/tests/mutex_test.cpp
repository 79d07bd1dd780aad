// Tests of CqemMutex: ownership between threads, abandonment, and a Lock stopped by destruction.
#include "core/base/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/base/exception.h"
#include "platform/os/handles.h"
#include "platform/os/sync.h"

namespace {

DWORD OnOtherThread(CqemMutex& mutex, DWORD (CqemMutex::*call)(DWORD), DWORD ms) {
  DWORD rc = 0xDEAD;
  std::thread([&] { rc = (mutex.*call)(ms); }).join();
  return rc;
}

TEST(Mutex, OwnershipBetweenThreads) {
  CqemMutex mutex(nullptr, TRUE);  // held by this thread
  EXPECT_EQ(OnOtherThread(mutex, &CqemMutex::TryLock, 0), QEM_MUTEX_FAILED);
  EXPECT_EQ(mutex.Unlock(), 0u);
  EXPECT_EQ(mutex.Unlock(), QEM_MUTEX_FAILED);  // not held any more
  EXPECT_EQ(mutex.TryLock(0), 0u);
  EXPECT_EQ(mutex.Lock(), 0u);  // recursive
  EXPECT_EQ(mutex.Unlock(), 0u);
  EXPECT_EQ(mutex.Unlock(), 0u);

  // A thread that ends while holding it leaves it abandoned: the next wait takes it.
  std::thread([&] { EXPECT_EQ(mutex.TryLock(0), 0u); }).join();
  EXPECT_EQ(mutex.TryLock(0), 0u);
  EXPECT_EQ(mutex.Unlock(), 0u);
}

TEST(Mutex, NamedMutexesShareOneObject) {
  CqemMutex first("qem-test-mutex", TRUE);
  CqemMutex second("qem-test-mutex");
  EXPECT_EQ(OnOtherThread(second, &CqemMutex::TryLock, 0), QEM_MUTEX_FAILED);
  EXPECT_EQ(first.Unlock(), 0u);
  EXPECT_EQ(OnOtherThread(second, &CqemMutex::TryLock, 0), 0u);  // abandoned by that thread
}

TEST(Mutex, CreationFailureThrows) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "qem-test-not-a-mutex");
  ASSERT_NE(event, nullptr);
  try {
    CqemMutex mutex("qem-test-not-a-mutex");
    FAIL() << "no exception";
  } catch (const CqemException& e) {
    EXPECT_STREQ(e.what(), "Unable to create Mutex object");
  }
  CloseHandle(event);
}

TEST(Mutex, DestructionStopsAWaitingLock) {
  auto mutex = std::make_unique<CqemMutex>(nullptr, TRUE);
  CqemMutex* raw = mutex.get();
  DWORD rc = 0;
  std::chrono::steady_clock::time_point returned;
  std::thread waiter([&] {
    rc = raw->Lock();
    returned = std::chrono::steady_clock::now();
  });
  while (!raw->IsWaiting()) std::this_thread::yield();
  const auto destroyed = std::chrono::steady_clock::now();
  mutex.reset();  // waits until the waiter has left Lock
  waiter.join();
  EXPECT_EQ(rc, QEM_MUTEX_FAILED);  // stopped, not acquired
  // One 500 ms slice at most, with room for a slow machine.
  EXPECT_LT(returned - destroyed, std::chrono::milliseconds(1100));
}

}  // namespace
