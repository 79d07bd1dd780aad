// The holder thread of a reader's named mutex.
#include "kernel/cards/held_reader_lock.h"

#include <string>
#include <utility>

#include "platform/os/handles.h"
#include "platform/os/sync.h"

std::unique_ptr<CqemHeldReaderLock> CqemHeldReaderLock::Take(const char* name, DWORD waitMs,
                                                             DWORD& waited) {
  std::unique_ptr<CqemHeldReaderLock> lock(new CqemHeldReaderLock());
  CqemHeldReaderLock& held = *lock;
  held.m_holder = std::thread([&held, text = std::string(name), waitMs]() mutable {
    held.Hold(std::move(text), waitMs);
  });
  std::unique_lock<std::mutex> guard(held.m_guard);
  held.m_changed.wait(guard, [&held] { return held.m_decided; });
  waited = held.m_waited;
  guard.unlock();
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0) return lock;
  held.m_holder.join();  // it ended without the mutex
  lock.reset();
  return lock;
}

CqemHeldReaderLock::~CqemHeldReaderLock() {
  if (!m_holder.joinable()) return;
  {
    const std::lock_guard<std::mutex> guard(m_guard);
    m_giveBack = true;
  }
  m_changed.notify_all();
  m_holder.join();
}

void CqemHeldReaderLock::Hold(std::string name, DWORD waitMs) noexcept {
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  const DWORD waited = mutex ? WaitForSingleObject(mutex, waitMs) : WAIT_FAILED;
  const bool owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0;
  std::unique_lock<std::mutex> guard(m_guard);
  m_waited = owned || waited == WAIT_TIMEOUT ? waited : WAIT_FAILED;
  m_decided = true;
  m_changed.notify_all();
  if (owned) {
    m_changed.wait(guard, [this] { return m_giveBack; });
    ReleaseMutex(mutex);
  }
  guard.unlock();
  if (mutex) CloseHandle(mutex);
}
