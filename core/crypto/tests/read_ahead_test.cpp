// CqemReadAhead: a source read ahead on a helper thread gives its reader and the hasher the
// same bytes in order, within the limit, a failure after the bytes before it, and never holds
// more than its few blocks.
#include "core/crypto/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/result_codes.h"

namespace {

std::vector<BYTE> AheadSample(std::size_t n) {
  std::vector<BYTE> bytes(n);
  unsigned x = static_cast<unsigned>(n) | 1u;
  for (BYTE& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<BYTE>(x);
  }
  return bytes;
}

// Bytes in memory as a file; it fails with a code once `failAt` bytes were read.
class AheadSource final : public qemsemc::FileSource {
 public:
  explicit AheadSource(std::vector<BYTE> bytes, std::size_t failAt = SIZE_MAX)
      : m_bytes(std::move(bytes)), m_failAt(failAt) {}
  DWORD GetSize(DWORD* size) override {
    *size = static_cast<DWORD>(m_bytes.size());
    return QEM_S_OK;
  }
  DWORD SeekTo(DWORD position) override {
    m_at = position;
    return QEM_S_OK;
  }
  DWORD Read(void* buffer, DWORD n, DWORD* read) override {
    readers.push_back(std::this_thread::get_id());
    *read = 0;
    if (m_at >= m_failAt) return QEM_E_EXCEPTION;
    const std::size_t count = std::min<std::size_t>({n, m_bytes.size() - std::min(m_at, m_bytes.size()), m_failAt - m_at});
    if (count) std::memcpy(buffer, m_bytes.data() + m_at, count);
    m_at += count;
    served += count;
    *read = static_cast<DWORD>(count);
    return QEM_S_OK;
  }
  std::vector<std::thread::id> readers;  // touched by the helper only while it reads
  std::atomic<std::size_t> served{0};

 private:
  std::vector<BYTE> m_bytes;
  std::size_t m_failAt;
  std::size_t m_at = 0;
};

// Everything a reader gets in steps of `step`, with the answer that ended it.
std::vector<BYTE> AheadReadAll(CqemReadAhead& ahead, DWORD step, DWORD& status) {
  std::vector<BYTE> got;
  std::vector<BYTE> buffer(step);
  for (;;) {
    DWORD n = 0;
    status = ahead.Read(buffer.data(), step, &n);
    if (status != QEM_S_OK || n == 0) return got;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
}

TEST(ReadAheadTest, ReaderAndHasherGetTheSameBytesWithinTheLimit) {
  const std::size_t kBlock = CqemReadAhead::kBlock;
  struct Case {
    std::size_t size;
    std::size_t from;
    long long limit;
    DWORD step;
  } cases[] = {{0, 0, -1, 65536},
               {1000, 0, -1, 7},
               {kBlock, 0, -1, 65536},
               {kBlock * 9 + 17, 0, -1, 65536},
               {kBlock * 9 + 17, 100, static_cast<long long>(kBlock * 3 + 5), 65536},
               {kBlock * 2, kBlock / 2, 1000, 1 << 20}};
  for (const Case& c : cases) {
    const std::vector<BYTE> bytes = AheadSample(c.size);
    const auto end = c.limit < 0 ? bytes.end() : bytes.begin() + static_cast<std::ptrdiff_t>(c.from + c.limit);
    const std::vector<BYTE> expected(bytes.begin() + static_cast<std::ptrdiff_t>(c.from), end);
    AheadSource source(bytes);
    ASSERT_EQ(source.SeekTo(static_cast<DWORD>(c.from)), QEM_S_OK);
    std::vector<BYTE> hashed;
    CqemBlockHasher hasher([&](const BYTE* p, std::size_t n) { hashed.insert(hashed.end(), p, p + n); });
    DWORD status = 0;
    std::vector<BYTE> got;
    {
      CqemReadAhead ahead(source, c.limit, &hasher);
      got = AheadReadAll(ahead, c.step, status);
    }
    hasher.Finish();
    EXPECT_EQ(status, QEM_S_OK) << c.size;
    EXPECT_EQ(got, expected) << c.size << " from " << c.from;
    EXPECT_EQ(hashed, expected) << c.size << " from " << c.from;
    EXPECT_EQ(source.served.load(), expected.size()) << "nothing read past the limit";
    for (const std::thread::id& id : source.readers) EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(ReadAheadTest, AFailureComesAfterTheBytesBeforeIt) {
  const std::vector<BYTE> bytes = AheadSample(CqemReadAhead::kBlock * 3);
  const std::size_t failAt = CqemReadAhead::kBlock + 12345;
  AheadSource source(bytes, failAt);
  CqemReadAhead ahead(source, -1, nullptr);
  DWORD status = 0;
  const std::vector<BYTE> got = AheadReadAll(ahead, 65536, status);
  EXPECT_EQ(status, QEM_E_EXCEPTION);
  EXPECT_EQ(got, std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(failAt)));
}

// A reader that stops early: the helper holds its few blocks, reads no further, and ends.
TEST(ReadAheadTest, ReadsOnlyItsBlocksAheadAndEndsEarly) {
  AheadSource source(AheadSample(CqemReadAhead::kBlock * 40));
  {
    CqemReadAhead ahead(source, -1, nullptr);
    BYTE some[10];
    DWORD n = 0;
    ASSERT_EQ(ahead.Read(some, sizeof some, &n), QEM_S_OK);
    EXPECT_EQ(n, sizeof some);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(source.served.load(), CqemReadAhead::kBlocks * CqemReadAhead::kBlock);
  }
  EXPECT_LE(source.served.load(), CqemReadAhead::kBlocks * CqemReadAhead::kBlock);
}

}  // namespace
