// Module event ring: first in, first out; a full ring drops the newest; producers on four threads.
#include "kernel/base/event_ring.h"

#include "core/base/result_codes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(EventRing, KeepsTheOrderAndDropsTheNewestWhenFull) {
  CqemEventRing ring;
  CqemEventRing::Event event;
  EXPECT_EQ(ring.Pop(event), 0u) << "empty at the start";
  // Halfway round first, so the full ring wraps.
  for (LONG i = 0; i < 60; ++i) ASSERT_TRUE(ring.Push(0x8001, i, 0));
  // Pop answers 0x21000001 when it hands out an event and 0 when the ring is empty.
  for (LONG i = 0; i < 60; ++i) ASSERT_EQ(ring.Pop(event), 0x21000001u);

  // The two parameters differ (event 7 carries 7 and 70), so a mix-up of the fields would show.
  for (LONG i = 0; i < 100; ++i) ASSERT_TRUE(ring.Push(0x8001, i, static_cast<DWORD>(i) * 10));
  // Code 0x8005 occurs nowhere else here: had this event replaced a waiting one, the code check in
  // the loop below would fail.
  EXPECT_FALSE(ring.Push(0x8005, 100, 0)) << "the 101st event is dropped";
  EXPECT_EQ(ring.GetCount(), 100u);
  for (LONG i = 0; i < 100; ++i) {
    ASSERT_EQ(ring.Pop(event), 0x21000001u) << i;
    EXPECT_EQ(event.dwCode, 0x8001u);
    EXPECT_EQ(event.lWParam, i) << "the events that waited are all kept, in order";
    EXPECT_EQ(event.dwLParam, static_cast<DWORD>(i) * 10);
  }
  EXPECT_EQ(ring.Pop(event), 0u);

  ASSERT_TRUE(ring.Push(0x8002, -32767, 7));
  ring.Clear();
  EXPECT_EQ(ring.Pop(event), 0u) << "shutdown drops what waits";
}

TEST(EventRing, DiscardTakesOneReadersEventsInARangeAndKeepsTheOthersInOrder) {
  CqemEventRing ring;
  CqemEventRing::Event event;
  // Wrapped round the end of the ring.
  for (LONG i = 0; i < 98; ++i) ASSERT_TRUE(ring.Push(0x8009, i, 0));
  for (LONG i = 0; i < 98; ++i) ASSERT_EQ(ring.Pop(event), 0x21000001u);
  // Three of the six match. The bounds 0x8081 and 0x8083 both count as inside, 0x808B lies
  // outside, and the two events of 0x8002 carry parameters in the range but another code.
  const DWORD pushed[][2] = {{0x8001, 0x8081}, {0x8002, 0x8081}, {0x8001, 0x808B},
                             {0x8001, 0x8083}, {0x8002, 0x8082}, {0x8001, 0x8082}};
  for (const auto& [code, lParam] : pushed) ASSERT_TRUE(ring.Push(code, 0, lParam));
  EXPECT_EQ(ring.Discard(0x8001, 0x8081, 0x8083), 3u);
  EXPECT_EQ(ring.GetCount(), 3u);
  const DWORD kept[][2] = {{0x8002, 0x8081}, {0x8001, 0x808B}, {0x8002, 0x8082}};
  for (const auto& [code, lParam] : kept) {
    ASSERT_EQ(ring.Pop(event), 0x21000001u);
    EXPECT_EQ(event.dwCode, code);
    EXPECT_EQ(event.dwLParam, lParam);
  }
  EXPECT_EQ(ring.Pop(event), 0u);
  EXPECT_EQ(ring.Discard(0x8001, 0x8081, 0x8083), 0u) << "an empty ring";
}

TEST(EventRing, ProducersOnFourThreadsKeepTheirOwnOrder) {
  CqemEventRing ring;
  constexpr int kThreads = 4;
  // Four threads with 25 events make exactly the 100 that the ring holds, so no Push may fail
  // although nothing is popped meanwhile.
  constexpr LONG kEach = 25;
  {
    // The vector's end joins the threads, so popping starts after the last Push.
    std::vector<std::jthread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&ring, t] {
        for (LONG i = 0; i < kEach; ++i)
          EXPECT_TRUE(ring.Push(0x8000u + static_cast<DWORD>(t), i, 0));
      });
    }
  }
  // The next number expected from each producer. The threads may interleave freely; their own
  // events must still come out as 0, 1, 2 and so on.
  LONG next[kThreads] = {};
  CqemEventRing::Event event;
  while (ring.Pop(event) == QEM_S_OK) {
    // A code below 0x8000 wraps to a huge number here, so the check on the next line also keeps it
    // from indexing next.
    const DWORD producer = event.dwCode - 0x8000u;
    ASSERT_LT(producer, static_cast<DWORD>(kThreads));
    EXPECT_EQ(event.lWParam, next[producer]++);
  }
  for (LONG count : next) EXPECT_EQ(count, kEach);
}

}  // namespace
