// Bytes consumed in order on a helper thread (block_hasher.h).
#include "core/crypto/block_hasher.h"

#include <system_error>
#include <utility>

// Gathers the caller's bytes into blocks and has one helper thread consume them in the order they
// came. Add fills m_staged, HandOver moves it into a shared owner, Queue appends it to m_waiting,
// and Run takes it out and calls m_consume. m_lock guards the queue, m_busy, m_stop and m_fault,
// while m_staged is touched by the calling thread alone. Finish or Drop must come before the
// caller reads or resets what the consumer writes.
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
  // The exchange clears the fault, so it is thrown once and the hasher can be used again.
  if (m_fault) std::rethrow_exception(std::exchange(m_fault, nullptr));
}

void CqemBlockHasher::Drop() {
  m_staged.clear();
  std::unique_lock<std::mutex> lock(m_lock);
  m_waiting.clear();
  // An emptied queue is not enough: the helper may still be inside m_consume, writing to what the
  // caller is about to reset.
  WaitIdle(lock);
  m_fault = nullptr;
}

void CqemBlockHasher::AddBlock(std::shared_ptr<const void> owner, const BYTE* bytes, std::size_t count) {
  if (count == 0) return;
  if (!m_staged.empty()) HandOver();  // the bytes before go first
  Queue({std::move(owner), bytes, count});
}

void CqemBlockHasher::HandOver() {
  auto block = std::make_shared<std::vector<BYTE>>(std::move(m_staged));
  m_staged = std::vector<BYTE>();
  const BYTE* bytes = block->data();
  const std::size_t count = block->size();
  Queue({std::move(block), bytes, count});
}

void CqemBlockHasher::Queue(Piece piece) {
  if (!m_inline) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_helper.joinable()) {
      try {
        m_helper = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        m_inline = true;  // no thread to be had: consumed here from now on
      }
    }
    if (!m_inline) {
      // With kWaiting pieces queued the caller blocks here until Run takes one, which bounds the
      // blocks held in memory.
      m_changed.wait(lock, [this] { return m_waiting.size() < kWaiting; });
      m_waiting.push_back(std::move(piece));
      lock.unlock();
      m_changed.notify_all();
      return;
    }
  }
  m_consume(piece.bytes, piece.count);
}

void CqemBlockHasher::WaitIdle(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
}

void CqemBlockHasher::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
    if (m_waiting.empty()) return;  // stopped with nothing left
    Piece piece = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Set under the same lock as the pop, so WaitIdle cannot see an empty queue and an idle helper
    // while this piece is still to be consumed.
    m_busy = true;
    lock.unlock();
    m_changed.notify_all();
    std::exception_ptr fault;
    try {
      m_consume(piece.bytes, piece.count);
    } catch (...) {
      fault = std::current_exception();  // handed to the reader's thread at Finish
    }
    piece.owner.reset();  // the owner may reuse the bytes
    lock.lock();
    if (fault && !m_fault) m_fault = fault;
    m_busy = false;
    lock.unlock();
    m_changed.notify_all();
    lock.lock();
  }
}
