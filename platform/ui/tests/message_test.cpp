// Message queues within one process: retrieval order, filters, sends between threads, quotas.
#include "platform/ui/message.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "platform/os/last_error.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/tests/test_window.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"

namespace {

// Checks what a thread gets from its message queue and how sends behave between threads of one
// process. Window handlers return a value to answer a message, or nullopt to leave it to the
// default, and record what arrives. A window's messages are handled on the thread that created it,
// so tests that need a second party start a thread and get its window handle back through a
// promise. Posted messages wait until the owning thread pumps, gets or peeks, and several tests
// rely on that to set up a queue first.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// A thread that owns one window and runs a message loop until the window is closed.
class WindowThread final {
 public:
  // The window has to be created on the new thread, because that thread's queue then receives its
  // messages. get() blocks until the handle is there, so Get() is valid as soon as the constructor
  // returns.
  explicit WindowThread(WindowHandler handler) {
    std::promise<HWND> made;
    m_thread = std::thread([&made, handler = std::move(handler)]() mutable {
      TestWindow window(std::move(handler));
      made.set_value(window.Get());
      platform::RunMessageLoop();
    });
    m_hwnd = made.get_future().get();
  }
  // WM_CLOSE destroys the window, whose handler then quits the loop (QuitOnDestroy).
  ~WindowThread() {
    PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
    // join() has no time limit: a handler that does not pass WM_DESTROY to QuitOnDestroy leaves
    // the loop running, and the test hangs here.
    m_thread.join();
  }
  HWND Get() const { return m_hwnd; }

 private:
  std::thread m_thread;
  HWND m_hwnd = nullptr;
};

// Quits the message loop of the window's thread when the window is destroyed.
std::optional<LRESULT> QuitOnDestroy(UINT message) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return std::nullopt;
}

TEST(MessageQueue, SentBeforePostedBeforeQuitBeforeTimers) {
  std::vector<std::pair<UINT, WPARAM>> seen;
  TestWindow window([&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m >= WM_USER) seen.emplace_back(m, w);
    return std::nullopt;
  });
  HWND hwnd = window.Get();
  // The timer falls due first and the sent message arrives last, so the order seen below comes
  // from the queue's priorities and not from arrival.
  ASSERT_TRUE(SetTimer(hwnd, 1, USER_TIMER_MINIMUM, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the timer is due
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 2, 0));
  PostQuitMessage(5);
  // Sent from another thread so that it queues instead of running as a direct call.
  // SendNotifyMessageA does not wait for the answer; a plain SendMessageA would block join(), as
  // this thread is not looking at its queue.
  std::thread([&] { EXPECT_TRUE(SendNotifyMessageA(hwnd, WM_USER + 3, 3, 0)); }).join();

  MSG msg{};
  // Peeking runs the handler for the waiting sent message as a side effect, then reports the first
  // posted one. Nothing is dispatched in this test, so seen can only be filled this way.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(seen, (decltype(seen){{WM_USER + 3, 3}})) << "the sent message was processed first";
  EXPECT_EQ(msg.message, WM_USER + 1u) << "PM_NOREMOVE leaves it queued";
  ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.hwnd, hwnd);
  ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0) << "WM_QUIT ends GetMessageA";
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
  // WM_QUIT is handed out once, so the timer gets its turn now.
  ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 1u);
  // Without this the next timer period could put another WM_TIMER in front of the last peek.
  KillTimer(hwnd, 1);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, FiltersSelectByRangeAndWindowButAlwaysTakeQuit) {
  TestWindow window;
  HWND hwnd = window.Get();
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 3, 0, 0));
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 3, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  // A window filter of -1 selects messages posted without a window. The second such peek fails
  // although WM_USER + 1 is still queued, because that one belongs to hwnd.
  ASSERT_TRUE(PeekMessageA(&msg, kThreadOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&msg, kThreadOnly, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);

  PostQuitMessage(1);
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_USER, WM_USER, PM_REMOVE)) << "WM_QUIT passes any filter";
  EXPECT_EQ(msg.message, WM_QUIT);

  SetLastError(0);
  // Errors give -1, not 0, which is kept for WM_QUIT; a loop that only tests for nonzero would run
  // on after an error.
  EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  WindowThread other([](HWND, UINT m, WPARAM, LPARAM) { return QuitOnDestroy(m); });
  EXPECT_EQ(GetMessageA(&msg, other.Get(), 0, 0), -1) << "the window of another thread";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(SendMessage, OtherThreadAnswersAndMaySendBackWhileTheSenderWaits) {
  TestWindow mine([](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_USER + 50) return l * 2;
    return std::nullopt;
  });
  HWND back = mine.Get();
  WindowThread other([back](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_USER + 1) return static_cast<LRESULT>(w) + l;
    // This runs while the test thread is blocked in SendMessageA, so it finishes only if a waiting
    // sender still serves sends to its own windows. For l = 21 the way back gives 42, and adding 1
    // makes 43.
    if (m == WM_USER + 3) return SendMessageA(back, WM_USER + 50, 0, l) + 1;
    return QuitOnDestroy(m);
  });
  EXPECT_EQ(SendMessageA(other.Get(), WM_USER + 1, 40, 2), 42);
  EXPECT_EQ(SendMessageA(other.Get(), WM_USER + 3, 0, 21), 43) << "no deadlock on the send back";
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutA(other.Get(), WM_USER + 1, 1, 1, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 2u);
  EXPECT_EQ(SendMessageA(mine.Get(), WM_USER + 50, 0, 4), 8) << "own thread: a direct call";
}

TEST(SendMessage, TimesOutOnAThreadThatDoesNotLookAtItsQueue) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> lateAnswers{0};
  std::promise<HWND> made;
  std::thread stuck([&] {
    TestWindow window([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_USER + 1) ++lateAnswers;
      return std::nullopt;
    });
    made.set_value(window.Get());
    std::unique_lock lock(mutex);
    // The thread owns a window but waits here without touching its queue, so each send below runs
    // into its 100 ms limit.
    cv.wait(lock, [&] { return release; });
    lock.unlock();
    Pump();  // the timed-out messages are still processed; nobody waits for their replies
  });
  HWND hwnd = made.get_future().get();
  for (UINT flags : {SMTO_NORMAL, SMTO_BLOCK, SMTO_ABORTIFHUNG}) {
    SCOPED_TRACE(flags);
    DWORD_PTR result = 77;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(hwnd, WM_USER + 1, 0, 0, flags, 100, &result), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(result, 77u) << "no result on time-out";
  }
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  stuck.join();
  // One late message for each of the three flags. The count is read after join(), when the pump
  // has finished.
  EXPECT_EQ(lateAnswers.load(), 3);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(SendMessage, DataOfATimedOutSendIsTheTargetsOwnCopy) {
  std::promise<void> release;
  std::promise<HWND> made;
  std::string seen;
  std::thread stuck([&] {
    TestWindow window([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      if (m != WM_COPYDATA) return std::nullopt;
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
      seen.assign(static_cast<const char*>(data->lpData), data->cbData);
      return TRUE;
    });
    made.set_value(window.Get());
    release.get_future().wait();
    Pump();
  });
  HWND hwnd = made.get_future().get();
  {
    char bytes[] = "abc";
    COPYDATASTRUCT data{0, 3, bytes};
    EXPECT_EQ(SendMessageTimeoutA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                  SMTO_NORMAL, 50, nullptr),
              0);
    std::memcpy(bytes, "xyz", 3);  // the caller reuses its buffer once the send has given up
  }
  // Released only after the overwrite and the end of the buffer's scope: a target that read the
  // sender's memory would not find "abc" there.
  release.set_value();
  stuck.join();
  EXPECT_EQ(seen, "abc");
}

TEST(SendMessage, SenderIsReleasedWhenTheTargetThreadEnds) {
  std::promise<HWND> made;
  std::promise<void> go;
  std::thread leaving([&] {
    EnsureTestClass();
    made.set_value(CreateWindowExA(0, kTestClass, "leaving", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                   nullptr, nullptr, nullptr, nullptr));
    go.get_future().wait();
    // The thread ends without looking at its queue or destroying its window.
  });
  HWND hwnd = made.get_future().get();
  // The test thread is about to block in SendMessageA, so another thread has to let the target go;
  // 100 ms gives the send time to be waiting first.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    go.set_value();
  });
  SetLastError(0);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  releaser.join();
  leaving.join();
}

TEST(PostMessage, PointerMessagesCannotBePosted) {
  TestWindow window;
  WindowThread other([](HWND, UINT m, WPARAM, LPARAM) { return QuitOnDestroy(m); });
  COPYDATASTRUCT data{1, 0, nullptr};
  // Their parameters can point to the caller's data, which need not live on once a post has
  // returned; only a call that waits can carry them.
  for (UINT message : {WM_COPYDATA, WM_SETTEXT, WM_GETTEXT, WM_CREATE}) {
    SCOPED_TRACE(message);
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(window.Get(), message, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
    EXPECT_FALSE(SendNotifyMessageA(other.Get(), message, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  }
  EXPECT_TRUE(SendNotifyMessageA(window.Get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("own")))
      << "to the calling thread it is a direct call";
  char title[8];
  GetWindowTextA(window.Get(), title, sizeof title);
  EXPECT_STREQ(title, "own");
}

TEST(PostMessage, QueueHoldsTenThousandMessages) {
  TestWindow window;
  // These fill the queue exactly; the next post fails, and pumping makes room again.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(window.Get(), WM_USER, i, 0)) << i;
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(window.Get(), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  Pump();
  EXPECT_TRUE(PostMessageA(window.Get(), WM_USER, 0, 0));
  Pump();
}

TEST(PostMessage, ThreadMessagesAndBroadcastReachTheirTargets) {
  std::promise<DWORD> threadId;
  std::promise<std::pair<UINT, WPARAM>> got;
  std::thread receiver([&] {
    MSG msg{};
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // The id goes out only after the peek, so the post below cannot arrive before the queue
    // exists. Thread ids here are the kernel's, from gettid().
    threadId.set_value(static_cast<DWORD>(gettid()));
    GetMessageA(&msg, nullptr, 0, 0);
    got.set_value({msg.message, msg.wParam});
  });
  ASSERT_TRUE(PostThreadMessageA(threadId.get_future().get(), WM_USER + 8, 8, 0));
  EXPECT_EQ(got.get_future().get(), std::make_pair(WM_USER + 8u, WPARAM{8}));
  receiver.join();
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));

  int topLevel = 0, others = 0;
  auto count = [](int& n) {
    return [&n](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_USER + 9) ++n;
      return std::nullopt;
    };
  };
  TestWindow top(count(topLevel));
  TestWindow child(count(others), top.Get(), WS_CHILD);
  TestWindow hidden(count(others), HWND_MESSAGE, 0);
  ASSERT_TRUE(PostMessageA(HWND_BROADCAST, WM_USER + 9, 0, 0));
  Pump();
  DWORD_PTR ignored;
  ASSERT_TRUE(SendMessageTimeoutA(HWND_BROADCAST, WM_USER + 9, 0, 0, SMTO_NORMAL, 1000, &ignored));
  ASSERT_TRUE(SendNotifyMessageA(HWND_BROADCAST, WM_USER + 9, 0, 0));
  // One each from the post, the send with a time limit and the notify. The posted one counts only
  // because Pump() ran.
  EXPECT_EQ(topLevel, 3);
  EXPECT_EQ(others, 0) << "broadcasts skip children and message-only windows";
}

TEST(MessageLoop, QueueDescriptorIsReadableExactlyWhileSomethingIsPending) {
  const int fd = platform::QueueEventFd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::QueueEventFd(), fd) << "one per thread";
  auto readable = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  auto readableWithin = [fd](int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  };
  EXPECT_FALSE(readable());
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
  EXPECT_TRUE(readable());
  Pump();
  EXPECT_FALSE(readable());

  const DWORD self = static_cast<DWORD>(gettid());
  // join() makes sure the post is done before the descriptor is checked.
  std::thread([self] { PostThreadMessageA(self, WM_USER, 0, 0); }).join();
  EXPECT_TRUE(readable()) << "a post from another thread raises it";
  Pump();

  // With no window the call picks the timer's id and returns it; KillTimer needs that value. The
  // 50 ms period leaves time to see the descriptor not yet readable.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
  ASSERT_NE(timer, 0u);
  EXPECT_FALSE(readable());
  EXPECT_TRUE(readableWithin(5000)) << "a due timer raises it";
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_FALSE(readable()) << "taking the WM_TIMER re-arms it for the next period";
  KillTimer(nullptr, timer);
}

TEST(RegisterWindowMessage, NamesAreCaseInsensitiveAndDistinct) {
  const UINT a = RegisterWindowMessageA("QemTestMessage");
  // Registered messages lie in 0xC000 to 0xFFFF, clear of the WM_USER values used above, so 0 is
  // free to mean failure.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageA("qemtestmessage"), a);
  EXPECT_NE(RegisterWindowMessageA("QemOtherMessage"), a);
  // One character more than the 255 a name may have.
  const std::string tooLong(256, 'n');
  for (const char* bad : {static_cast<const char*>(nullptr), "", tooLong.c_str()}) {
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageA(bad), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
