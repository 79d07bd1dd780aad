// Read sources and the wait sets that read them: what a wait set remembers of the source it read
// last must follow the source's removal and pauses.
#include "platform/ui/wait_set.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using platform::ui::ReadSource;
using platform::ui::WaitSet;

// An eventfd as a source: each read drains it and is counted.
class CountingSource final : public ReadSource {
 public:
  CountingSource() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CountingSource() override { close(m_fd); }
  int Fd() const override { return m_fd; }
  void OnReadable() override {
    std::uint64_t value = 0;
    if (read(m_fd, &value, sizeof value) == sizeof value) ++reads;
  }
  void Raise() const {
    const std::uint64_t one = 1;
    ASSERT_EQ(write(m_fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  std::atomic<int> reads{0};

 private:
  int m_fd;
};

class WaitSetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(m_fallback, 0); }
  void TearDown() override { close(m_fallback); }

  // Waits (a second at most) until something is ready; the ready sources are left to Serve.
  static void WaitReady(WaitSet& set) {
    set.Wait(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  }

  int m_fallback = epoll_create1(EPOLL_CLOEXEC);  // never lends: it has no wake descriptor
};

TEST_F(WaitSetTest, ASourceReadAgainFollowsItsRemovalAndPauses) {
  auto source = std::make_shared<CountingSource>();
  const std::uint64_t id = platform::ui::AddReadSource(source, m_fallback, 1);
  ASSERT_NE(id, 0u);
  auto set = WaitSet::Make();
  ASSERT_TRUE(set);

  for (int i = 1; i <= 3; ++i) {  // the first read looks the source up, the others need not
    source->Raise();
    WaitReady(*set);
    set->Serve();
    EXPECT_EQ(source->reads.load(), i);
  }

  // Paused between the wait and its reading: not read; read again once resumed.
  source->Raise();
  WaitReady(*set);
  platform::ui::PauseReadSource(id);
  set->Serve();
  EXPECT_EQ(source->reads.load(), 3);
  platform::ui::ResumeReadSource(id);
  WaitReady(*set);
  set->Serve();
  EXPECT_EQ(source->reads.load(), 4);

  // Removed between the wait and its reading: never read again.
  source->Raise();
  WaitReady(*set);
  platform::ui::RemoveReadSource(id);
  set->Serve();
  EXPECT_EQ(source->reads.load(), 4);
  set->Wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  set->Serve();
  EXPECT_EQ(source->reads.load(), 4);
}

}  // namespace
