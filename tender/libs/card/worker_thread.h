// WorkerThread: the card library's worker base. A subclass gives run(); start() runs it on a
// thread of its own, stop() asks it to end (run() looks at stopRequested() between its steps)
// and waits at most a limit. A thread cannot be ended safely from outside, so the destructor
// only asks and then waits for the end; a subclass must call finish() in its own destructor so
// that run() never outlives the members it uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace pelmo::card {

class WorkerThread {
 public:
  enum class State { notStarted, running, ended };

  WorkerThread() = default;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts run() with the stop flag cleared; false while an earlier run has not ended.
  bool start();
  // Sets the stop flag and waits up to limitMs (0 without limit); true once run() has ended
  // (also when it never started).
  bool stop(std::uint32_t limitMs);
  State state() const;
  bool isRunning() const { return state() == State::running; }
  // run()'s result once it has ended; 0 before.
  std::uint32_t exitCode() const { return m_exitCode.load(); }
  bool stopRequested() const { return m_stop.load(); }

  // The wait of a run between its steps, ended early by stop(); true when it was stopped.
  bool pause(std::uint32_t milliseconds);

 protected:
  virtual std::uint32_t run() = 0;
  // Asks the run to end and joins it; for the subclass's destructor.
  void finish();

 private:
  void body();
  void requestStop();

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  State m_state = State::notStarted;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint32_t> m_exitCode{0};
  std::thread m_thread;
};

}  // namespace pelmo::card
