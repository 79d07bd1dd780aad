/*
 * Runs the subclass's run() on one thread and tells waiters of its end through m_state, which the
 * mutex guards and m_changed announces. body() stores the exit code before it marks the state
 * ended, so whoever sees ended reads the final code. stop() waits on m_changed for the end,
 * pause() waits on it for the stop flag.
 */
#include "tender/libs/card/worker_thread.h"

#include <chrono>

#include "tender/libs/util/caught.h"

namespace pelmo::card {

namespace {
constexpr std::uint32_t kRunFailed = 0xFFFFFFFFu;
}  // namespace

WorkerThread::~WorkerThread() { finish(); }

bool WorkerThread::start() {
  std::unique_lock lock(m_mutex);
  if (m_state == State::running) return false;
  // An ended run leaves m_thread joinable, and assigning a new thread over a joinable one would
  // terminate the program, so the old one is joined first.
  if (m_thread.joinable()) {
    lock.unlock();
    m_thread.join();
    lock.lock();
  }
  m_stop = false;
  m_exitCode = 0;
  m_state = State::running;
  m_thread = std::thread([this] { body(); });
  return true;
}

void WorkerThread::body() {
  std::uint32_t result = 0;
  try {
    result = run();
  } catch (...) {
    // A run that throws ends as failed; the fault leaves its line in the log.
    result = pelmo::Caught("WorkerThread::run", kRunFailed);
  }
  m_exitCode = result;
  {
    std::lock_guard lock(m_mutex);
    m_state = State::ended;
  }
  m_changed.notify_all();
}

void WorkerThread::requestStop() {
  {
    // Under the lock, so that a pause() between its test and its wait still hears it.
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
}

bool WorkerThread::stop(std::uint32_t limitMs) {
  requestStop();
  std::unique_lock lock(m_mutex);
  const auto ended = [this] { return m_state != State::running; };
  if (limitMs == 0) m_changed.wait(lock, ended);
  else if (!m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), ended)) return false;
  lock.unlock();
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  return true;
}

WorkerThread::State WorkerThread::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

bool WorkerThread::pause(std::uint32_t milliseconds) {
  std::unique_lock lock(m_mutex);
  // wait_for() returns the predicate's value, so a wait that runs its full time gives false.
  return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_stop.load(); });
}

void WorkerThread::finish() {
  requestStop();
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

}  // namespace pelmo::card
