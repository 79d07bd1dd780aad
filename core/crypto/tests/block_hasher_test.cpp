// CqemBlockHasher: every byte handed over reaches the consumer once, in order, on a helper
// thread; a drop ends what was not consumed yet; a consumer's fault comes out at Finish.
#include "core/crypto/block_hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::vector<BYTE> HasherSample(std::size_t n, unsigned seed) {
  std::vector<BYTE> bytes(n);
  for (BYTE& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<BYTE>(seed >> 16);
  }
  return bytes;
}

// What the consumer was given, and on which threads.
struct HasherSeen {
  std::mutex lock;
  std::vector<BYTE> bytes;
  std::vector<std::thread::id> threads;
  std::chrono::microseconds pause{0};
  CqemBlockHasher::Consumer Consumer() {
    return [this](const BYTE* p, std::size_t n) {
      std::this_thread::sleep_for(pause);
      const std::lock_guard<std::mutex> hold(lock);
      bytes.insert(bytes.end(), p, p + n);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

// Steps of a reader: byte by byte, the service's 64 KiB, whole blocks and more at once; a slow
// consumer makes the reader wait for room.
TEST(BlockHasherTest, EveryByteInOrderOnAHelperThread) {
  const std::size_t kBlock = CqemBlockHasher::kBlock;
  struct Case {
    std::size_t size;
    std::size_t step;
    int pauseUs;
  } cases[] = {{0, 1, 0},
               {1000, 1, 0},
               {kBlock, 65536, 0},
               {kBlock * 9 + 17, 65536, 0},
               {kBlock * 3 + 5, kBlock * 2 + 3, 0},
               {kBlock * 12 + 1, 65536, 2000}};
  for (const Case& c : cases) {
    const std::vector<BYTE> input = HasherSample(c.size, static_cast<unsigned>(c.size));
    HasherSeen seen;
    seen.pause = std::chrono::microseconds(c.pauseUs);
    {
      CqemBlockHasher hasher(seen.Consumer());
      for (std::size_t at = 0; at < input.size(); at += c.step)
        hasher.Add(input.data() + at, std::min(c.step, input.size() - at));
      hasher.Finish();
      EXPECT_EQ(seen.bytes, input) << c.size << " in steps of " << c.step;
    }
    for (const std::thread::id& id : seen.threads) EXPECT_NE(id, std::this_thread::get_id()) << c.size;
  }
}

// Bytes dropped are never consumed after the drop; what follows is consumed from its start.
TEST(BlockHasherTest, ADropEndsWhatWasNotConsumed) {
  const std::vector<BYTE> before = HasherSample(CqemBlockHasher::kBlock * 6 + 100, 7);
  const std::vector<BYTE> after = HasherSample(5000, 8);
  HasherSeen seen;
  seen.pause = std::chrono::microseconds(3000);
  CqemBlockHasher hasher(seen.Consumer());
  hasher.Add(before.data(), before.size());
  hasher.Drop();
  std::size_t consumed = 0;
  {
    const std::lock_guard<std::mutex> hold(seen.lock);
    consumed = seen.bytes.size();
    ASSERT_LT(consumed, before.size()) << "a drop at once leaves blocks unconsumed";
    EXPECT_TRUE(std::equal(seen.bytes.begin(), seen.bytes.end(), before.begin())) << "a prefix only";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  hasher.Add(after.data(), after.size());
  hasher.Finish();
  ASSERT_EQ(seen.bytes.size(), consumed + after.size());
  EXPECT_TRUE(std::equal(after.begin(), after.end(), seen.bytes.begin() + static_cast<std::ptrdiff_t>(consumed)));
}

// A consumer that fails: Finish says so, once; the hasher ends without hanging.
TEST(BlockHasherTest, AConsumersFaultComesOutAtFinish) {
  int calls = 0;
  CqemBlockHasher hasher([&](const BYTE*, std::size_t) {
    if (++calls == 2) throw std::runtime_error("hash failed");
  });
  const std::vector<BYTE> input = HasherSample(CqemBlockHasher::kBlock * 3, 9);
  hasher.Add(input.data(), input.size());
  EXPECT_THROW(hasher.Finish(), std::runtime_error);
  EXPECT_EQ(calls, 3) << "the blocks after the fault are still taken in order";
  EXPECT_NO_THROW(hasher.Finish());
}

// Ended without Finish (a failed read): blocks still waiting are not consumed, nothing hangs.
TEST(BlockHasherTest, EndingWithoutFinishDropsWhatWaits) {
  HasherSeen seen;
  seen.pause = std::chrono::microseconds(20000);
  const std::vector<BYTE> input = HasherSample(CqemBlockHasher::kBlock * 4, 10);
  {
    CqemBlockHasher hasher(seen.Consumer());
    hasher.Add(input.data(), input.size());
  }
  EXPECT_LT(seen.bytes.size(), input.size());
}

}  // namespace
