// CqemThread: a joined worker thread with a stop flag, its state kept under one lock.
#include "core/base/thread.h"
#include "core/base/guard.h"

#include <atomic>
#include <chrono>
#include <system_error>

struct CqemThread::Shared {
  std::atomic<bool> stop{false};
  std::atomic<LONG> state{kStopped};
  std::atomic<DWORD> result{0};
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;  // a thread exists and has not ended (under mutex)
};

CqemThread::CqemThread(std::function<DWORD(CqemThread&)> work)
    : m_work(std::move(work)), m_shared(std::make_shared<Shared>()) {}

CqemThread::~CqemThread() {
  m_shared->stop = true;
  if (m_thread.joinable()) m_thread.join();
}

DWORD CqemThread::Run() { return m_work ? m_work(*this) : QEM_THREAD_NO_WORK; }

bool CqemThread::IsStopRequested() const noexcept { return m_shared->stop.load(); }

LONG CqemThread::GetState() const noexcept { return m_shared->state.load(); }

DWORD CqemThread::GetResult() const noexcept { return m_shared->result.load(); }

bool CqemThread::WaitEnded(DWORD timeout) {
  std::unique_lock lock(m_shared->mutex);
  auto ended = [&] { return !m_shared->running; };
  if (timeout == INFINITE) {
    m_shared->changed.wait(lock, ended);
    return true;
  }
  return m_shared->changed.wait_for(lock, std::chrono::milliseconds(timeout), ended);
}

void CqemThread::MarkStopping() {
  std::lock_guard lock(m_shared->mutex);
  if (m_shared->running) m_shared->state = kStopping;
}

DWORD CqemThread::Start() {
  if (m_thread.joinable()) {
    // One thread at a time: a running one must have been asked to stop, and is waited for.
    if (!m_shared->stop && GetState() == kRunning) return QEM_THREAD_FAILED;
    WaitEnded(INFINITE);
    m_thread.join();
  }
  m_shared->stop = false;
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->running = true;
  }
  // Running from here on, so a Run that ends at once still leaves the state at 0.
  m_shared->state = kRunning;
  std::shared_ptr<Shared> shared = m_shared;
  try {
    m_thread = std::jthread([this, shared] {
      DWORD result;
      try {
        result = Run();
      } catch (...) {
        qem::NoteCaught("CqemThread::Run");
        result = QEM_THREAD_FAILED;
      }
      shared->result = result;
      std::lock_guard lock(shared->mutex);
      shared->state = kStopped;
      shared->running = false;
      shared->changed.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->running = false;
    m_shared->state = kStopping;
    return QEM_THREAD_FAILED;
  }
  return 0;
}

DWORD CqemThread::Stop(DWORD timeout) {
  if (!m_thread.joinable()) return QEM_THREAD_FAILED;
  if (!WaitEnded(100)) {
    m_shared->stop = true;
    // Still ending after this: the thread is kept, and joined by Start or the destructor.
    if (timeout == 1 || !WaitEnded(timeout == 0 ? INFINITE : timeout)) {
      MarkStopping();
      return 0;
    }
  }
  m_thread.join();
  m_shared->state = kStopped;
  return 0;
}
