// One thread's message queue: sent messages, posted messages, the quit request, timers, replies.
//
// Only the owning thread takes from its queue; any thread (and the socket thread, for other
// processes) puts into it. Sent messages are destroyed outside the queue's lock, since an
// unanswered one answers its sender when it goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/internal/unique_fd.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/wait_set.h"

namespace platform::ui {

using Clock = std::chrono::steady_clock;

enum class ReplyStatus : WORD {
  Ok = 0,
  InvalidWindow = 1,  // the window (or its thread, or its process) has gone
  Hung = 2,           // SMTO_ABORTIFHUNG met a hung thread
  NotSupported = 3,   // the peer refused the message
};

// Where the result of a sent message goes. Deliver is called once.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void Deliver(LRESULT result, ReplyStatus status) noexcept = 0;
};

// A message sent to a window of the queue's thread.
struct SentMessage {
  SentMessage(HWND h, UINT m, WPARAM w, LPARAM l) : hwnd(h), message(m), wParam(w), lParam(l) {}
  ~SentMessage();  // an unanswered message answers InvalidWindow
  SentMessage(const SentMessage&) = delete;
  SentMessage& operator=(const SentMessage&) = delete;

  void Answer(LRESULT result, ReplyStatus status);

  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::unique_ptr<ReplySink> reply;  // null for notifications
  std::vector<BYTE> payload;         // data copied from another process; lParam points here
  COPYDATASTRUCT copyData{};
};

// Calls the window procedure for a sent message and answers it (message.cpp).
void ProcessSentMessage(SentMessage& message);

// Which messages a GetMessageA / PeekMessageA call takes.
struct MessageFilter {
  HWND hwnd = nullptr;  // null: all; (HWND)-1: thread messages; else that window
  UINT min = 0;
  UINT max = 0;
  bool Matches(HWND target, UINT message) const;
};

struct Reply {
  LRESULT result;
  ReplyStatus status;
};

class ThreadQueue final {
 public:
  static constexpr std::size_t kMaxPosted = 10000;

  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD ThreadId() const { return m_threadId; }

  // false with ERROR_NOT_ENOUGH_QUOTA (full) or ERROR_INVALID_THREAD_ID (thread gone).
  bool Post(const MSG& message);
  // Post for the socket thread: a full queue also remembers that a peer waits, and wakes the
  // socket thread (WakeHeldPeers) once it has taken a quarter of its posts or has closed.
  bool PostFromPeer(const MSG& message);
  void PostQuit(int exitCode);
  // false when the thread has gone; the message stays with the caller.
  bool PushSent(std::unique_ptr<SentMessage>& message);

  // A new process-wide unique id whose reply this queue keeps until taken or forgotten.
  std::uint64_t ExpectReply();
  void DeliverReply(std::uint64_t id, LRESULT result, ReplyStatus status);
  void ForgetReply(std::uint64_t id);
  // Called by the owning thread: waits for the reply, processing messages sent to this thread
  // meanwhile when processSent. nullopt when the deadline passes (the id is then forgotten).
  std::optional<Reply> AwaitReply(std::uint64_t id, std::optional<Clock::time_point> deadline,
                                  bool processSent);

  // Called by the owning thread: processes sent messages, then takes the first matching posted
  // message, the quit request or a due timer. false when none matches and !wait.
  bool Take(MSG& out, const MessageFilter& filter, bool remove, bool wait);

  // Timers (timer.h): a null hwnd makes a thread timer, whose id may be a new one.
  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);

  // Drops everything of a window being destroyed: posted messages, timers, sent messages.
  void DiscardWindow(HWND hwnd);
  // The thread is ending: refuses further messages and answers the pending ones.
  void Close();

  // Messages wait and the thread has neither looked at its queue for 5 s nor is waiting.
  bool LooksHung();

  // The poll descriptor for an outside event loop; -1 with the last error.
  int EventFd();

 private:
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    Clock::duration elapse;
    TIMERPROC proc;
    Clock::time_point due;
  };

  void Notify();               // with m_mutex held
  void WakeLocked();           // wakes the owning thread's wait; with m_mutex held
  void UpdateSignalsLocked();  // with m_mutex held
  // Takes the first sent message and processes it with the lock let go; m_sent not empty.
  void ProcessOneSentLocked(std::unique_lock<std::mutex>& lock);
  // The owning thread's wait, with m_mutex held through lock: on the peer connections it can
  // read itself and its wake descriptor, else on m_wake.
  void WaitLocked(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until);
  // The earliest timer (that the filter takes, when given).
  std::optional<Clock::time_point> NextDueLocked(const MessageFilter* filter = nullptr) const;

  const DWORD m_threadId;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_cvWaiting = false;  // the owning thread waits on m_wake
  std::deque<std::unique_ptr<SentMessage>> m_sent;
  std::deque<MSG> m_posted;
  bool m_quit = false;
  int m_quitCode = 0;
  bool m_closed = false;
  bool m_peerWaits = false;  // a peer's post was refused for lack of room
  std::vector<Timer> m_timers;
  std::unordered_set<std::uint64_t> m_awaited;
  std::unordered_map<std::uint64_t, Reply> m_replies;
  Clock::time_point m_lastLook;
  bool m_waiting = false;
  // Raised by WakeLocked while the owning thread waits in its wait set rather than on m_wake.
  UniqueFd m_waitFd;
  std::unique_ptr<WaitSet> m_waitSet;
  std::atomic<bool> m_pollWaiting{false};  // set under m_mutex, cleared by the waiter without it
  bool m_waitSignalled = false;

  // Event loop descriptors, made on first request: an epoll set of an eventfd (raised while
  // messages are pending) and a timerfd (armed at the earliest timer).
  UniqueFd m_epoll;
  UniqueFd m_event;
  UniqueFd m_timerFd;
  bool m_signalled = false;
  std::optional<Clock::time_point> m_armedDue;
};

}  // namespace platform::ui
