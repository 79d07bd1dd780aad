// Tests of CqemThread: stop without waiting, restart while the old thread still ends, results.
#include "core/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

// Work that stays in Run until the test releases it, then waits for the stop request.
struct Gate {
  std::promise<void> release;
  std::shared_future<void> released{release.get_future().share()};
  std::atomic<int> active{0};
  std::atomic<int> maxActive{0};
  std::atomic<int> runs{0};
};

DWORD GatedWork(CqemThread& self, Gate& gate) {
  const int now = ++gate.active;
  for (int seen = gate.maxActive; now > seen && !gate.maxActive.compare_exchange_weak(seen, now);) {
  }
  ++gate.runs;
  gate.released.wait();
  while (!self.IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  --gate.active;
  return 0x21000001;
}

TEST(Thread, StopWithoutWaitLeavesTheThreadItsData) {
  auto gate = std::make_unique<Gate>();
  auto thread =
      std::make_unique<CqemThread>([&](CqemThread& self) { return GatedWork(self, *gate); });
  ASSERT_EQ(thread->Start(), 0u);
  EXPECT_EQ(thread->GetState(), CqemThread::kRunning);
  EXPECT_EQ(thread->Start(), QEM_THREAD_FAILED);  // one thread at a time

  EXPECT_EQ(thread->Stop(1), 0u);  // returns although the work cannot end yet
  EXPECT_TRUE(thread->IsStopRequested());
  EXPECT_EQ(thread->GetState(), CqemThread::kStopping);
  gate->release.set_value();
  thread.reset();  // joins: the work still reads the object's stop flag until it ends
  EXPECT_EQ(gate->active, 0);
}

TEST(Thread, StartAfterStopWithoutWaitNeverRunsTwo) {
  Gate gate;
  CqemThread thread([&](CqemThread& self) { return GatedWork(self, gate); });
  ASSERT_EQ(thread.Start(), 0u);
  ASSERT_EQ(thread.Stop(1), 0u);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.release.set_value();
  });
  ASSERT_EQ(thread.Start(), 0u);  // waits for the first to end
  releaser.join();
  EXPECT_EQ(thread.Stop(0), 0u);
  EXPECT_EQ(gate.runs, 2);
  EXPECT_EQ(gate.maxActive, 1);
  EXPECT_EQ(thread.GetResult(), 0x21000001u);
  EXPECT_EQ(thread.GetState(), CqemThread::kStopped);
}

TEST(Thread, StopOfEndedAndOfNeverStartedThreads) {
  CqemThread idle;
  EXPECT_EQ(idle.Stop(0), QEM_THREAD_FAILED);

  CqemThread noWork;  // nothing bound
  ASSERT_EQ(noWork.Start(), 0u);
  EXPECT_EQ(noWork.Stop(0), 0u);
  EXPECT_EQ(noWork.GetResult(), QEM_THREAD_NO_WORK);
  EXPECT_EQ(noWork.Stop(0), QEM_THREAD_FAILED);  // already released

  CqemThread throws([](CqemThread&) -> DWORD { throw 1; });
  ASSERT_EQ(throws.Start(), 0u);
  EXPECT_EQ(throws.Stop(0), 0u);
  EXPECT_EQ(throws.GetResult(), QEM_THREAD_FAILED);
}

TEST(Thread, DerivedRun) {
  struct Counter final : CqemThread {
    std::atomic<int> loops{0};
    ~Counter() override { Stop(0); }
    DWORD Run() override {
      while (!IsStopRequested()) {
        ++loops;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return 7;
    }
  };
  Counter counter;
  ASSERT_EQ(counter.Start(), 0u);
  while (counter.loops == 0) std::this_thread::yield();
  EXPECT_EQ(counter.Stop(0), 0u);
  EXPECT_EQ(counter.GetResult(), 7u);
}

}  // namespace
