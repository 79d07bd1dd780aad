// A digest fed on a helper thread: the reader hands over what it reads in blocks and reads on
// (expands, encodes, splits) while they are hashed.
//
// The bytes gather in blocks; a few full blocks wait for the helper at most, then the caller
// waits. The helper starts with the first full block, so a short message is hashed on the
// caller's thread at finish and no thread is made for it. Without a thread to be had the blocks
// are hashed on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

class ThreadedHash final {
 public:
  static constexpr std::size_t kBlock = std::size_t{256} << 10;
  static constexpr std::size_t kWaiting = 6;  // full blocks waiting at most

  // Takes the handle; it is released at finish or with the object. A handle without functions
  // takes nothing and gives an empty digest.
  explicit ThreadedHash(HashHandle hash);
  ~ThreadedHash();
  ThreadedHash(const ThreadedHash&) = delete;
  ThreadedHash& operator=(const ThreadedHash&) = delete;

  bool usable() const { return m_hash.functions != nullptr; }
  // The bytes are copied: the caller may reuse them at once.
  void update(const char* data, std::size_t length);
  // Every byte handed over hashed, in order; the digest. Later calls give an empty digest.
  std::string finish();

 private:
  void handOver();
  void run();
  void release();

  HashHandle m_hash;
  std::vector<char> m_filling;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::vector<char>> m_waiting;
  std::vector<std::vector<char>> m_spare;  // hashed blocks kept for reuse: fresh pages cost
  bool m_busy = false;
  bool m_stop = false;
  bool m_inline = false;
  std::thread m_helper;
};

}  // namespace tenmark
