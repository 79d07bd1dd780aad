/*
 * Collects the caller's bytes in m_filling and moves full blocks through a queue to one helper
 * thread, which hashes them in order and gives the emptied buffers back through m_spare. m_lock
 * guards the queue, the spares and the busy and stop flags; m_changed wakes both sides. m_filling
 * and m_inline have no lock, so update and finish belong to one thread. The hash is used without
 * the lock too: the caller touches it only when no helper runs.
 */
#include "tender/signer/lib/mime/threaded_hash.h"

#include <system_error>
#include <utility>

namespace tenmark {

ThreadedHash::ThreadedHash(HashHandle hash) : m_hash(hash) {}

ThreadedHash::~ThreadedHash() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    m_waiting.clear();  // a reader that ended without finish wants no digest
  }
  m_changed.notify_all();
  // The helper may still be hashing the block it took, so it has to end before the handle is
  // released.
  if (m_helper.joinable()) m_helper.join();
  release();
}

void ThreadedHash::update(const char* data, std::size_t length) {
  if (!usable()) return;
  while (length > 0) {
    // Spare buffers come back with their capacity, so this allocates only for new ones, and the
    // inserts below never have to move the block.
    if (m_filling.capacity() < kBlock) m_filling.reserve(kBlock);
    const std::size_t room = kBlock - m_filling.size();
    const std::size_t take = length < room ? length : room;
    m_filling.insert(m_filling.end(), data, data + take);
    data += take;
    length -= take;
    if (m_filling.size() == kBlock) handOver();
  }
}

void ThreadedHash::handOver() {
  if (!m_inline) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_helper.joinable()) {
      try {
        // The lock is held here, so the new thread stops at its first line until the wait below or
        // the unlock lets it in.
        m_helper = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        m_inline = true;  // no thread to be had: hashed here from now on
      }
    }
    if (!m_inline) {
      // Holds a fast reader back: with six blocks of 256 KiB, at most 1.5 MiB wait in the queue.
      m_changed.wait(lock, [this] { return m_waiting.size() < kWaiting; });
      m_waiting.push_back(std::move(m_filling));
      if (!m_spare.empty()) {
        m_filling = std::move(m_spare.back());
        m_spare.pop_back();
      } else {
        m_filling = std::vector<char>();
      }
      lock.unlock();
      m_changed.notify_all();
      return;
    }
  }
  m_hash.functions->update(m_hash.holder, m_filling.data(), static_cast<unsigned>(m_filling.size()));
  m_filling.clear();
}

std::string ThreadedHash::finish() {
  if (!usable()) return {};
  if (!m_filling.empty()) {
    // Once a helper exists, the rest has to queue behind the waiting blocks; hashed here it could
    // overtake them.
    if (m_helper.joinable()) {
      handOver();
    } else {
      // Nothing went to a helper: the short rest is hashed here, without a thread.
      m_hash.functions->update(m_hash.holder, m_filling.data(), static_cast<unsigned>(m_filling.size()));
      m_filling.clear();
    }
  }
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // An empty queue is not enough, since the helper may have taken the last block and still be
    // hashing it; m_busy covers that time.
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_helper.joinable()) m_helper.join();
  std::string digest(m_hash.functions->digestSize(m_hash.holder), '\0');
  m_hash.functions->final(m_hash.holder, digest.data());
  release();
  return digest;
}

void ThreadedHash::run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
    if (m_waiting.empty()) return;  // stopped with nothing left
    std::vector<char> block = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_busy = true;
    // Hashing runs without the lock so that the caller can go on queueing; the notification tells
    // it that a place is free.
    lock.unlock();
    m_changed.notify_all();
    m_hash.functions->update(m_hash.holder, block.data(), static_cast<unsigned>(block.size()));
    // Clearing keeps the memory, which is what makes the buffer worth reusing.
    block.clear();
    lock.lock();
    m_spare.push_back(std::move(block));
    m_busy = false;
    m_changed.notify_all();
  }
}

void ThreadedHash::release() {
  if (m_hash.functions) m_hash.functions->release(m_hash.holder);
  // With the functions gone usable() is false and a second release does nothing, so the destructor
  // can follow finish.
  m_hash = {nullptr, nullptr};
}

}  // namespace tenmark
