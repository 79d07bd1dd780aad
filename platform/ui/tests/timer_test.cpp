// Timers: repetition, coalescing of overdue periods, window timers, and TIMERPROC checks.
#include "platform/ui/timer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/tests/test_window.h"

namespace {

// Exercises SetTimer, KillTimer and the WM_TIMER messages they govern, using real sleeps. Thread
// timers report through the globals here, because a TIMERPROC has no context parameter; tests
// reset the counters they check before use. Window timers are seen through a TestWindow handler or
// straight from the queue. The tests fetch and dispatch messages by hand, so a tick is counted
// only when its message is dispatched.
int g_ticks = 0;
UINT_PTR g_lastId = 0;
void CALLBACK CountTick(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) ++g_ticks;
  g_lastId = id;
}

bool g_forgedCalled = false;
void CALLBACK Forged(HWND, UINT, UINT_PTR, DWORD) { g_forgedCalled = true; }

TEST(Timer, ThreadTimerFiresRepeatedly) {
  g_ticks = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 200, CountTick);
  ASSERT_NE(id, 0u);
  // A watchdog ends the loop should the timer never fire; the test only counts.
  const DWORD self = static_cast<DWORD>(gettid());
  // GetMessageA blocks, so a second thread posts WM_USER + 1 after a second to end the loop even
  // without a tick.
  std::thread watchdog([self] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    PostThreadMessageA(self, WM_USER + 1, 0, 0);
  });
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_USER + 1) DispatchMessageA(&msg);
  watchdog.join();
  // 1000 ms / 200 ms gives 5; the range 3 to 6 leaves room for late or uneven scheduling.
  EXPECT_GE(g_ticks, 3) << "about five periods of 200 ms in a second";
  EXPECT_LE(g_ticks, 6);
  EXPECT_EQ(g_lastId, id);
  EXPECT_EQ(SetTimer(nullptr, id, 100, CountTick), id) << "a known id resets that timer";
  EXPECT_TRUE(KillTimer(nullptr, id));
  SetLastError(0);
  EXPECT_FALSE(KillTimer(nullptr, id));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Timer, OverduePeriodsGiveOneMessageAndPostedMessagesComeFirst) {
  TestWindow window;
  ASSERT_NE(SetTimer(window.Get(), 9, 200, nullptr), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // three periods overdue
  ASSERT_TRUE(PostMessageA(window.Get(), WM_USER, 0, 0));
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  // The filtered peek with PM_NOREMOVE must leave the timer message in place, so that the next
  // peek can take it.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, window.Get());
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the overdue periods coalesced";
  EXPECT_TRUE(KillTimer(window.Get(), 9));
}

TEST(Timer, WindowTimersGoWithTheirWindowAndStayOnTheirThread) {
  int ticks = 0;
  auto window =
      std::make_unique<TestWindow>([&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER && w == 4) ++ticks;
        return std::nullopt;
      });
  HWND hwnd = window->Get();
  ASSERT_NE(SetTimer(hwnd, 4, USER_TIMER_MINIMUM, nullptr), 0u);
  MSG msg{};
  ASSERT_GT(GetMessageA(&msg, hwnd, WM_TIMER, WM_TIMER), 0);
  DispatchMessageA(&msg);
  EXPECT_EQ(ticks, 1);

  std::thread([hwnd] {
    SetLastError(0);
    EXPECT_EQ(SetTimer(hwnd, 5, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }).join();

  window.reset();
  // 30 ms is about three periods of USER_TIMER_MINIMUM (10 ms), time enough for a surviving timer
  // to become due.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the timer died with the window";
  EXPECT_FALSE(KillTimer(hwnd, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Timer, DispatchCallsOnlyTheProcedureOfALiveTimer) {
  g_forgedCalled = false;
  g_ticks = 0;
  // A WM_TIMER whose lParam is no timer's procedure (as another process could post it).
  MSG forged{nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(&Forged), 0, {0, 0}};
  DispatchMessageA(&forged);
  EXPECT_FALSE(g_forgedCalled);

  const UINT_PTR id = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, CountTick);
  // CountTick belongs to a live timer here, yet id + 1 does not match that timer, so a known
  // procedure alone is not enough.
  MSG wrongId{nullptr, WM_TIMER, id + 1, reinterpret_cast<LPARAM>(&CountTick), 0, {0, 0}};
  DispatchMessageA(&wrongId);
  EXPECT_EQ(g_ticks, 0) << "the procedure must belong to the timer of that id";
  // Built by hand rather than taken from the queue: a matching id and procedure suffice while the
  // timer lives. The same message is dispatched again after KillTimer.
  MSG real{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&CountTick), 0, {0, 0}};
  DispatchMessageA(&real);
  EXPECT_EQ(g_ticks, 1);
  KillTimer(nullptr, id);
  DispatchMessageA(&real);
  EXPECT_EQ(g_ticks, 1) << "a killed timer's procedure is no longer called";
}

}  // namespace
