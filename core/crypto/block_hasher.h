// CqemBlockHasher: bytes handed over in order to a consumer (the hashes of the digests that ride
// along on a file's read) on one helper thread, so the reader reads on while they are hashed.
//
// The bytes gather in blocks of a mebibyte; up to a few full blocks wait for the helper, so a
// reader that is briefly faster or slower than the hashes never stops the other. Without a
// thread to be had the blocks are consumed on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/types.h"

class CqemBlockHasher final {
 public:
  using Consumer = std::function<void(const BYTE* bytes, std::size_t count)>;

  // The consumer takes every byte handed over, in order, on the helper thread.
  explicit CqemBlockHasher(Consumer consume);
  ~CqemBlockHasher();
  CqemBlockHasher(const CqemBlockHasher&) = delete;
  CqemBlockHasher& operator=(const CqemBlockHasher&) = delete;

  void Add(const void* bytes, std::size_t count);
  // Bytes the owner keeps alive until they are consumed: handed over as they are, not copied.
  void AddBlock(std::shared_ptr<const void> owner, const BYTE* bytes, std::size_t count);
  // Every byte added has been consumed; a consumer's exception comes out here.
  void Finish();
  // Waits for the block being consumed and drops what was added but not consumed yet.
  void Drop();

  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static constexpr std::size_t kWaiting = 4;  // full blocks waiting at most

 private:
  void HandOver();
  void WaitIdle(std::unique_lock<std::mutex>& lock);
  void Run();

  Consumer m_consume;
  std::vector<BYTE> m_staged;
  std::mutex m_lock;
  std::condition_variable m_changed;
  struct Piece {
    std::shared_ptr<const void> owner;
    const BYTE* bytes;
    std::size_t count;
  };
  void Queue(Piece piece);

  std::deque<Piece> m_waiting;
  bool m_busy = false;
  bool m_stop = false;
  bool m_inline = false;  // no helper thread: consumed on the caller's
  std::exception_ptr m_fault;
  std::thread m_helper;
};
