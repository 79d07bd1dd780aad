// WorkerThread: a run's result, the stop flag seen between steps, a stop limit that runs out
// while a step lasts, and a destructor that waits for a running worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tender/libs/card/worker_thread.h"

namespace {

using pelmo::card::WorkerThread;
using Clock = std::chrono::steady_clock;

// Steps of stepMs each until stopped or `steps` are done; the result says how it ended.
class SteppingWorker final : public WorkerThread {
 public:
  SteppingWorker(int steps, std::uint32_t stepMs) : m_steps(steps), m_stepMs(stepMs) {}
  ~SteppingWorker() override { finish(); }
  std::atomic<int> done{0};

 protected:
  std::uint32_t run() override {
    for (int i = 0; i < m_steps; ++i) {
      // A step that cannot be interrupted, as a card reader's answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(m_stepMs));
      ++done;
      if (stopRequested()) return 0x1000000Du;
    }
    return 7;
  }

 private:
  int m_steps;
  std::uint32_t m_stepMs;
};

class PausingWorker final : public WorkerThread {
 public:
  ~PausingWorker() override { finish(); }
  std::atomic<bool> stoppedEarly{false};

 protected:
  std::uint32_t run() override {
    stoppedEarly = pause(60000);
    return 1;
  }
};

class ThrowingWorker final : public WorkerThread {
 public:
  ~ThrowingWorker() override { finish(); }

 protected:
  std::uint32_t run() override { throw std::runtime_error("step failed"); }
};

TEST(WorkerThread, RunsToItsEndAndGivesItsResult) {
  SteppingWorker worker(3, 1);
  EXPECT_EQ(worker.state(), WorkerThread::State::notStarted);
  EXPECT_TRUE(worker.stop(100)) << "a worker that never ran counts as ended";
  ASSERT_TRUE(worker.start());
  EXPECT_TRUE(worker.stop(0));
  // stop() set the flag: the run ended after its first step at the latest.
  EXPECT_EQ(worker.state(), WorkerThread::State::ended);
  EXPECT_EQ(worker.exitCode(), 0x1000000Du);

  SteppingWorker whole(3, 1);
  ASSERT_TRUE(whole.start());
  while (whole.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(whole.exitCode(), 7u);
  EXPECT_EQ(whole.done.load(), 3);
  // Started again after its end: a fresh run with the flag cleared.
  ASSERT_TRUE(whole.start());
  EXPECT_TRUE(whole.stop(5000));
  EXPECT_EQ(whole.done.load(), 4);
}

TEST(WorkerThread, StopWithALimitLetsTheStepUnderWayEnd) {
  SteppingWorker worker(10, 400);
  ASSERT_TRUE(worker.start());
  EXPECT_FALSE(worker.start()) << "a running worker is not started twice";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto asked = Clock::now();
  EXPECT_FALSE(worker.stop(50)) << "the step under way is never cut short";
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(300));
  EXPECT_TRUE(worker.isRunning());
  EXPECT_TRUE(worker.stop(5000));
  EXPECT_EQ(worker.done.load(), 1);
  EXPECT_EQ(worker.exitCode(), 0x1000000Du);
}

TEST(WorkerThread, APauseEndsAtTheStopAndTheDestructorWaits) {
  PausingWorker paused;
  ASSERT_TRUE(paused.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto asked = Clock::now();
  EXPECT_TRUE(paused.stop(5000));
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
  EXPECT_TRUE(paused.stoppedEarly.load());

  const auto left = Clock::now();
  {
    SteppingWorker running(5, 100);
    ASSERT_TRUE(running.start());
    // Leaving the scope with the worker running: the destructor asks, and joins after the step.
  }
  EXPECT_LT(Clock::now() - left, std::chrono::milliseconds(400));
  ThrowingWorker throwing;
  ASSERT_TRUE(throwing.start());
  EXPECT_TRUE(throwing.stop(5000));
  EXPECT_EQ(throwing.exitCode(), 0xFFFFFFFFu) << "a run that throws ends as failed";
}

}  // namespace
