// CqemExchangeWorker: the worker thread, the waiting caller and the stop.
#include "modules/support/frame/exchange_worker.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "core/base/guard.h"
#include "modules/support/frame/module_frame.h"
#include "platform/ui/message.h"

namespace {

// The slice of the caller's wait between two looks at its message queue.
constexpr std::chrono::milliseconds kPumpSlice{20};

void DispatchQueued() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

struct CqemExchangeWorker::Shared {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool interrupted = false;
};

CqemExchangeWorker::~CqemExchangeWorker() { static_cast<void>(Stop({})); }

bool CqemExchangeWorker::Start(std::function<void()> work) {
  if (m_thread.joinable()) return false;
  auto shared = std::make_shared<Shared>();
  try {
    m_thread = std::thread([shared, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        qem::NoteCaught(__func__);
        qem::frame::Log("worker: ExceptionCaught");
      }
      const std::lock_guard guard(shared->lock);
      shared->done = true;
      shared->ended.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_shared = std::move(shared);
  return true;
}

bool CqemExchangeWorker::Wait(DWORD seconds) {
  if (!m_shared) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    {
      std::unique_lock guard(m_shared->lock);
      const auto now = std::chrono::steady_clock::now();
      if (m_shared->done) return true;
      if (now >= deadline || m_shared->interrupted) return false;
      const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, kPumpSlice);
      if (m_shared->ended.wait_for(guard, slice,
                                   [&] { return m_shared->done || m_shared->interrupted; }))
        return m_shared->done;
    }
    DispatchQueued();
  }
}

bool CqemExchangeWorker::Stop(const std::function<void()>& abort) {
  if (!m_thread.joinable()) return true;
  bool ended = Done();
  if (!ended && abort) abort();
  {
    std::unique_lock guard(m_shared->lock);
    ended = m_shared->ended.wait_for(guard, kStopWait, [&] { return m_shared->done; });
  }
  if (ended) {
    m_thread.join();
  } else {
    qem::frame::Log("worker: still running after the stop; left to end alone");
    m_thread.detach();
  }
  return ended;
}

void CqemExchangeWorker::Interrupt() noexcept {
  if (!m_shared) return;
  const std::lock_guard guard(m_shared->lock);
  m_shared->interrupted = true;
  m_shared->ended.notify_all();
}

bool CqemExchangeWorker::Done() const noexcept {
  if (!m_shared) return true;
  const std::lock_guard guard(m_shared->lock);
  return m_shared->done;
}

bool CqemExchangeWorker::Running() const noexcept { return m_thread.joinable() && !Done(); }
