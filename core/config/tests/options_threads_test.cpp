// One options client shared by many threads: first connection, reads, writes, disconnection.
#include "core/config/options_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "core/config/tests/options_test_env.h"
#include "platform/automation/apartment.h"

using options_test::Mode;
using options_test::OptionsTest;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 50;

// Runs body(index) on kThreads threads in apartments of their own, all starting at once.
template <class F>
void OnThreads(F&& body) {
  // The latch lets go only when all eight threads have arrived, so slow thread creation cannot
  // turn the race into eight calls in a row.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // S_OK, unlike S_FALSE, shows that the thread had no apartment before this call.
      ASSERT_EQ(CoInitialize(nullptr), S_OK);
      start.arrive_and_wait();
      body(i);
      CoUninitialize();
    });
  }
  // Joining here keeps the latch and the body alive while threads still use them by reference.
  for (auto& thread : threads) thread.join();
}

class OptionsThreadsTest : public OptionsTest, public testing::WithParamInterface<Mode> {};

}  // namespace

TEST_P(OptionsThreadsTest, ThreadsRaceForTheFirstConnectionAndShareIt) {
  auto client = Prepared(GetParam());
  std::atomic<int> wrong{0};
  OnThreads([&](int index) {
    for (int round = 0; round < kRounds; ++round) {
      DWORD value = 0;
      CqemString text;
      if (client->GetDword(0x2a, value) != QEM_S_OK || value != 42) ++wrong;
      if (client->GetString(0x02, text) != QEM_S_OK || text.IsEqualText("deu") != QEM_S_OK) ++wrong;
      // Only threads 0, 2, 4 and 6 write, and they write the 42 already stored, so readers can
      // expect one value throughout.
      if (GetParam() == Mode::Server && index % 2 == 0 && client->SetOption(0x2a, 42) != QEM_S_OK)
        ++wrong;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(client->Connect(), QEM_S_OK);
  if (GetParam() == Mode::Server) {
    // One connected object; every other thread's calls went to fresh objects, all released.
    EXPECT_EQ(m_server->ObjectsAlive(), 1);
  }
}

TEST_P(OptionsThreadsTest, DisconnectWhileOthersRead) {
  auto client = Connected(GetParam());
  std::atomic<int> wrong{0};
  OnThreads([&](int index) {
    for (int round = 0; round < kRounds; ++round) {
      if (index == 0) {
        // Thread 0 disconnects 50 times while the other seven read. Their reads must still give
        // 42, whichever side of a disconnection they fall on.
        client->Disconnect();
        continue;
      }
      DWORD value = 0;
      if (client->GetDword(0x2a, value) != QEM_S_OK || value != 42) ++wrong;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  // A read after thread 0's last round may have connected again, so the count can be zero only
  // after this call.
  client->Disconnect();
  if (GetParam() == Mode::Server) {
    EXPECT_EQ(m_server->ObjectsAlive(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OptionsThreadsTest, testing::Values(Mode::File, Mode::Server),
                         options_test::ModeName);
