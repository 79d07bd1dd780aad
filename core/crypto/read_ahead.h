// CqemReadAhead: a file read on a helper thread in blocks ahead of its reader, so that reading
// and hashing overlap. Each block read goes, as it is, to the hasher of the digests that ride
// along (CqemBlockHasher, when given) before the reader can take it, so every byte the reader
// has taken has been handed to the hasher too. At most a few blocks are held at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/crypto/block_hasher.h"
#include "platform/os/types.h"
#include "platform/suite/cryptoservice/crypto_service.h"

class CqemReadAhead final {
 public:
  // Reads from the source's position on, `limit` bytes at most (-1: to its end); the blocks
  // also go to the hasher unless it is null. Both must outlive this object.
  CqemReadAhead(qemsemc::FileSource& source, long long limit, CqemBlockHasher* hasher);
  ~CqemReadAhead();
  CqemReadAhead(const CqemReadAhead&) = delete;
  CqemReadAhead& operator=(const CqemReadAhead&) = delete;

  // As FileSource::Read: up to n bytes, 0 at the end; a failure of the source comes after the
  // bytes read before it.
  DWORD Read(void* buffer, DWORD n, DWORD* read);

  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static constexpr std::size_t kBlocks = 8;  // held at most, read ahead or being hashed

  struct Block {
    std::unique_ptr<BYTE[]> bytes;
    std::size_t size = 0;
  };
  struct Pool;

 private:
  void Run();

  qemsemc::FileSource& m_source;
  long long m_limit;
  CqemBlockHasher* m_hasher;
  std::shared_ptr<Pool> m_pool;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::shared_ptr<Block>> m_ready;
  bool m_done = false;
  bool m_direct = false;  // no helper thread
  DWORD m_status = 0;  // the source's answer at the end
  std::shared_ptr<Block> m_current;
  std::size_t m_taken = 0;
  std::thread m_reader;
};
