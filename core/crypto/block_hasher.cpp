// Bytes consumed in order on a helper thread (block_hasher.h).
#include "core/crypto/block_hasher.h"

#include <system_error>
#include <utility>

CqemBlockHasher::CqemBlockHasher(Consumer consume) : m_consume(std::move(consume)) {}

CqemBlockHasher::~CqemBlockHasher() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    m_waiting.clear();  // a read that ended without Finish wants no digest
  }
  m_changed.notify_all();
  if (m_helper.joinable()) m_helper.join();
}

void CqemBlockHasher::Add(const void* bytes, std::size_t count) {
  const auto* from = static_cast<const BYTE*>(bytes);
  while (count > 0) {
    if (m_staged.capacity() < kBlock) m_staged.reserve(kBlock);
    const std::size_t room = kBlock - m_staged.size();
    const std::size_t take = count < room ? count : room;
    m_staged.insert(m_staged.end(), from, from + take);
    from += take;
    count -= take;
    if (m_staged.size() == kBlock) HandOver();
  }
}

void CqemBlockHasher::Finish() {
  if (!m_staged.empty()) HandOver();
  std::unique_lock<std::mutex> lock(m_lock);
  WaitIdle(lock);
  if (m_fault) std::rethrow_exception(std::exchange(m_fault, nullptr));
}

void CqemBlockHasher::Drop() {
  m_staged.clear();
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_waiting.empty()) {
    m_spare.push_back(std::move(m_waiting.front()));
    m_waiting.pop_front();
  }
  WaitIdle(lock);
  m_fault = nullptr;
}

void CqemBlockHasher::HandOver() {
  if (m_inline) {
    m_consume(m_staged.data(), m_staged.size());
    m_staged.clear();
    return;
  }
  std::vector<BYTE> next;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_helper.joinable()) {
      try {
        m_helper = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        m_inline = true;  // no thread to be had: consumed here from now on
        lock.unlock();
        HandOver();
        return;
      }
    }
    m_changed.wait(lock, [this] { return m_waiting.size() < kWaiting; });
    m_waiting.push_back(std::move(m_staged));
    if (!m_spare.empty()) {
      next = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  m_changed.notify_all();
  next.clear();
  m_staged = std::move(next);
}

void CqemBlockHasher::WaitIdle(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
}

void CqemBlockHasher::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
    if (m_waiting.empty()) return;  // stopped with nothing left
    std::vector<BYTE> block = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_busy = true;
    lock.unlock();
    m_changed.notify_all();
    std::exception_ptr fault;
    try {
      m_consume(block.data(), block.size());
    } catch (...) {
      fault = std::current_exception();  // handed to the reader's thread at Finish
    }
    lock.lock();
    if (fault && !m_fault) m_fault = fault;
    m_busy = false;
    block.clear();
    m_spare.push_back(std::move(block));
    lock.unlock();
    m_changed.notify_all();
    lock.lock();
  }
}
