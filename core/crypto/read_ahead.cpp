// A file read ahead on a helper thread (read_ahead.h).
#include "core/crypto/read_ahead.h"

#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"

// The blocks come back here when neither the reader nor the hasher holds them any more; the
// pool lives as long as any block does.
struct CqemReadAhead::Pool {
  // Guards free, made and stop.
  std::mutex lock;
  std::condition_variable returned;
  std::vector<std::unique_ptr<Block>> free;
  // Blocks made so far; it never falls, since blocks are reused, and so caps the memory at kBlocks
  // blocks.
  std::size_t made = 0;
  bool stop = false;

  // A block to read into; null once stopped.
  static std::shared_ptr<Block> Take(const std::shared_ptr<Pool>& pool) {
    std::unique_ptr<Block> block;
    {
      std::unique_lock<std::mutex> hold(pool->lock);
      pool->returned.wait(hold, [&] { return pool->stop || !pool->free.empty() || pool->made < kBlocks; });
      if (pool->stop) return nullptr;
      if (!pool->free.empty()) {
        block = std::move(pool->free.back());
        pool->free.pop_back();
      } else {
        ++pool->made;
      }
    }
    if (!block) {
      block = std::make_unique<Block>();
      block->bytes = std::make_unique_for_overwrite<BYTE[]>(kBlock);
    }
    // A reused block still carries the size of its last filling.
    block->size = 0;
    // The deleter returns the block instead of destroying it, and its copy of pool keeps the pool
    // alive even after the CqemReadAhead is gone.
    return std::shared_ptr<Block>(block.release(), [pool](Block* b) {
      {
        const std::lock_guard<std::mutex> hold(pool->lock);
        pool->free.emplace_back(b);
      }
      pool->returned.notify_all();
    });
  }
};

CqemReadAhead::CqemReadAhead(qemsemc::FileSource& source, long long limit, CqemBlockHasher* hasher)
    : m_source(source), m_limit(limit), m_hasher(hasher), m_pool(std::make_shared<Pool>()) {
  try {
    m_reader = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    m_direct = true;  // no thread to be had: the reader reads for itself
  }
}

// Stopping comes first, to wake a reader thread waiting for a block. Clearing the queue can run
// block deleters, which take the pool lock, so that lock must be free again by then. The join
// waits for a source read still under way.
CqemReadAhead::~CqemReadAhead() {
  {
    const std::lock_guard<std::mutex> hold(m_pool->lock);
    m_pool->stop = true;
  }
  m_pool->returned.notify_all();
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_ready.clear();
  }
  if (m_reader.joinable()) m_reader.join();
}

// May give fewer bytes than asked: with 10 left in the block and n = 100 it returns 10, and the
// next call moves to the next block. QEM_S_OK with 0 bytes read means the end.
DWORD CqemReadAhead::Read(void* buffer, DWORD n, DWORD* read) {
  if (read) *read = 0;
  if (n == 0) return QEM_S_OK;
  if (m_direct) {
    DWORD got = 0;
    const DWORD status = m_source.Read(buffer, n, &got);
    if (status == QEM_S_OK && got <= n && m_hasher) m_hasher->Add(buffer, got);
    if (read) *read = got;
    return status;
  }
  if (!m_current || m_taken == m_current->size) {
    // Released before the wait, so that the reader thread can refill it meanwhile.
    m_current.reset();  // back to the pool once hashed
    m_taken = 0;
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_done || !m_ready.empty(); });
    // Tests the queue, not m_done: blocks read before a failure are handed out first, then the
    // status.
    if (m_ready.empty()) return m_status;
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
  }
  const std::size_t left = m_current->size - m_taken;
  const DWORD count = left < n ? static_cast<DWORD>(left) : n;
  std::memcpy(buffer, m_current->bytes.get() + m_taken, count);
  m_taken += count;
  if (read) *read = count;
  return QEM_S_OK;
}

void CqemReadAhead::Run() {
  long long left = m_limit;
  DWORD status = QEM_S_OK;
  for (bool end = false; !end;) {
    // A negative limit means no limit. A limit of one and a half blocks asks for a full block,
    // then a half, then 0, which ends the loop.
    const std::size_t want = left >= 0 && static_cast<unsigned long long>(left) < kBlock ? static_cast<std::size_t>(left) : kBlock;
    std::shared_ptr<Block> block = want ? Pool::Take(m_pool) : nullptr;
    if (!block) break;  // stopped, or all read
    // Short reads are gathered until the block is full; only the end, a failure or the limit
    // leaves it partly filled.
    while (block->size < want) {
      DWORD got = 0;
      status = m_source.Read(block->bytes.get() + block->size, static_cast<DWORD>(want - block->size), &got);
      if (status != QEM_S_OK || got == 0 || got > want - block->size) {
        if (status == QEM_S_OK && got != 0) status = QEM_E_EXCEPTION;  // more than asked for
        end = true;
        break;
      }
      block->size += got;
    }
    if (left >= 0) left -= static_cast<long long>(block->size);
    // An empty block is never queued, since Read would report its 0 bytes as the end.
    if (block->size == 0) break;
    // Must precede the move into the queue below, which empties block. The hasher shares the
    // block, so its bytes stay valid after Read has let go of it.
    if (m_hasher) m_hasher->AddBlock(block, block->bytes.get(), block->size);
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      m_ready.push_back(std::move(block));
    }
    m_changed.notify_all();
  }
  {
    // Set together under the lock, so a reader that sees m_done also sees the final status.
    const std::lock_guard<std::mutex> hold(m_lock);
    m_done = true;
    m_status = status;
  }
  m_changed.notify_all();
}
