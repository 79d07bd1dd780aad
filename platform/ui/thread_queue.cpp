// Thread queues: Windows' retrieval order, waits that keep answering sent messages, timers.
#include "platform/ui/internal/thread_queue.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <utility>

#include "platform/os/last_error.h"
#include "platform/os/time.h"
#include "platform/ui/internal/peer_link.h"

namespace platform::ui {
namespace {

constexpr auto kHungAfter = std::chrono::seconds(5);

// The time of a look at the queue, for the 5-second hung test only: the clock's last tick (a few
// milliseconds behind) costs a fraction of a precise reading, and every message takes two looks.
Clock::time_point LookTime() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return Clock::now();
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

std::atomic<std::uint64_t>& NextReplyId() {
  static std::atomic<std::uint64_t> next{1};
  return next;
}

std::atomic<UINT_PTR>& NextTimerId() {
  static std::atomic<UINT_PTR> next{0x100};
  return next;
}

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Sent messages leave the lock before they are destroyed: an unanswered one answers its sender.
using SentList = std::vector<std::unique_ptr<SentMessage>>;

}  // namespace

SentMessage::~SentMessage() {
  if (reply) reply->Deliver(0, ReplyStatus::InvalidWindow);
}

void SentMessage::Answer(LRESULT result, ReplyStatus status) {
  if (!reply) return;
  auto sink = std::move(reply);
  sink->Deliver(result, status);
}

bool MessageFilter::Matches(HWND target, UINT message) const {
  if (message == WM_QUIT) return true;  // GetMessageA always takes WM_QUIT
  if (hwnd == kThreadMessagesOnly) {
    if (target != nullptr) return false;
  } else if (hwnd != nullptr && hwnd != target) {
    return false;
  }
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

ThreadQueue::ThreadQueue(DWORD threadId) : m_threadId(threadId), m_lastLook(LookTime()) {}

ThreadQueue::~ThreadQueue() { Close(); }

void ThreadQueue::Notify() {
  UpdateSignalsLocked();
  WakeLocked();
}

void ThreadQueue::WakeLocked() {
  // Set and cleared under the lock by the one wait on it: with nobody there, nothing to do.
  if (m_cvWaiting) m_wake.notify_all();
  if (!m_waitSignalled && m_pollWaiting.load(std::memory_order_relaxed)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(m_waitFd.Get(), &one, sizeof one);
    m_waitSignalled = true;
  }
}

void ThreadQueue::WaitLocked(std::unique_lock<std::mutex>& lock,
                             std::optional<Clock::time_point> until) {
  // Waiting on the connections too saves the socket thread's hand-over: a message or reply for
  // this thread wakes it once. Without any connection the condition variable is cheaper.
  if (!m_waitFd) m_waitFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (m_waitFd && !m_waitSet) {
    m_waitSet = WaitSet::Make();
    if (m_waitSet && !m_waitSet->AddOwn(m_waitFd.Get(), 0)) m_waitSet.reset();
  }
  if (!m_waitSet || !ReadSourcesExist()) {
    const UnwatchedWait unwatched;
    m_cvWaiting = true;
    if (until)
      m_wake.wait_until(lock, *until);
    else
      m_wake.wait(lock);
    m_cvWaiting = false;
    return;
  }
  // Plain stores: wakers read the flag under the lock, and a stale view costs at most one
  // raise of the descriptor, which is lowered below.
  m_pollWaiting.store(true, std::memory_order_relaxed);
  lock.unlock();
  m_waitSet->Wait(until);
  // What is served next may wake this queue; this thread is then no longer waiting. Cleared
  // without the lock: a waker that still saw it set has raised the descriptor, which is lowered
  // below under the lock.
  m_pollWaiting.store(false, std::memory_order_relaxed);
  m_waitSet->Serve();
  lock.lock();
  if (std::exchange(m_waitSignalled, false)) {
    std::uint64_t value;
    [[maybe_unused]] auto n = read(m_waitFd.Get(), &value, sizeof value);
  }
}

bool ThreadQueue::Post(const MSG& message) {
  std::lock_guard lock(m_mutex);
  if (m_closed) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (m_posted.size() >= kMaxPosted) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  m_posted.push_back(message);
  Notify();
  return true;
}

bool ThreadQueue::PostFromPeer(const MSG& message) {
  std::lock_guard lock(m_mutex);
  if (m_closed) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (m_posted.size() >= kMaxPosted) {
    m_peerWaits = true;
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  m_posted.push_back(message);
  Notify();
  return true;
}

void ThreadQueue::PostQuit(int exitCode) {
  std::lock_guard lock(m_mutex);
  m_quit = true;
  m_quitCode = exitCode;
  Notify();
}

bool ThreadQueue::PushSent(std::unique_ptr<SentMessage>& message) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  m_sent.push_back(std::move(message));
  Notify();
  return true;
}

std::uint64_t ThreadQueue::ExpectReply() {
  const std::uint64_t id = NextReplyId().fetch_add(1);
  std::lock_guard lock(m_mutex);
  m_awaited.insert(id);
  return id;
}

void ThreadQueue::DeliverReply(std::uint64_t id, LRESULT result, ReplyStatus status) {
  std::lock_guard lock(m_mutex);
  if (!m_awaited.count(id)) return;  // the sender gave up waiting
  m_replies[id] = Reply{result, status};
  WakeLocked();
}

void ThreadQueue::ForgetReply(std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  m_awaited.erase(id);
  m_replies.erase(id);
}

void ThreadQueue::ProcessOneSentLocked(std::unique_lock<std::mutex>& lock) {
  auto sent = std::move(m_sent.front());
  m_sent.pop_front();
  UpdateSignalsLocked();
  lock.unlock();
  ProcessSentMessage(*sent);
  sent.reset();  // outside the lock: an unanswered one answers its sender
  lock.lock();
}

std::optional<Reply> ThreadQueue::AwaitReply(std::uint64_t id,
                                             std::optional<Clock::time_point> deadline,
                                             bool processSent) {
  // Held from a wait to the next look; let go only while a sent message is processed.
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_lastLook = LookTime();
    if (auto it = m_replies.find(id); it != m_replies.end()) {
      const Reply reply = it->second;
      m_replies.erase(it);
      m_awaited.erase(id);
      return reply;
    }
    if (processSent && !m_sent.empty()) {
      ProcessOneSentLocked(lock);
    } else if (deadline && Clock::now() >= *deadline) {
      m_awaited.erase(id);
      return std::nullopt;
    } else {
      m_waiting = processSent;
      WaitLocked(lock, deadline);
      m_waiting = false;
    }
  }
}

std::optional<Clock::time_point> ThreadQueue::NextDueLocked(const MessageFilter* filter) const {
  std::optional<Clock::time_point> next;
  for (const auto& t : m_timers)
    if ((!filter || filter->Matches(t.hwnd, WM_TIMER)) && (!next || t.due < *next)) next = t.due;
  return next;
}

bool ThreadQueue::Take(MSG& out, const MessageFilter& filter, bool remove, bool wait) {
  // Held from a wait to the next look; let go only while a sent message is processed.
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_lastLook = LookTime();
    if (!m_sent.empty()) {
      ProcessOneSentLocked(lock);
      continue;
    }
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
      if (!filter.Matches(it->hwnd, it->message)) continue;
      out = *it;
      if (remove) {
        if (it == m_posted.begin())
          m_posted.pop_front();
        else
          m_posted.erase(it);
        UpdateSignalsLocked();
      }
      return true;
    }
    if (m_quit) {
      out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount(), {0, 0}};
      if (remove) {
        m_quit = false;
        UpdateSignalsLocked();
      }
      return true;
    }
    Timer* due = nullptr;
    const auto now = m_timers.empty() ? Clock::time_point() : Clock::now();
    for (auto& t : m_timers)
      if (t.due <= now && filter.Matches(t.hwnd, WM_TIMER) && (!due || t.due < due->due))
        due = &t;
    if (due) {
      out = MSG{due->hwnd,      WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc),
                GetTickCount(), {0, 0}};
      // Overdue periods collapse into this one message.
      if (remove) {
        due->due = now + due->elapse;
        UpdateSignalsLocked();
      }
      return true;
    }
    if (!wait) return false;
    m_waiting = true;
    // Only timers the filter takes may end the wait; a due one it leaves would spin.
    WaitLocked(lock, NextDueLocked(&filter));
    m_waiting = false;
  }
}

UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const auto period = std::chrono::milliseconds(elapse);
  std::lock_guard lock(m_mutex);
  auto same = [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; };
  auto it = std::find_if(m_timers.begin(), m_timers.end(), same);
  if (hwnd == nullptr && it == m_timers.end()) {
    // A thread timer whose id is unknown gets a fresh id.
    do {
      id = NextTimerId().fetch_add(1);
    } while (id == 0 || std::any_of(m_timers.begin(), m_timers.end(), same));
  }
  const Timer timer{hwnd, id, period, proc, Clock::now() + period};
  if (it != m_timers.end())
    *it = timer;
  else
    m_timers.push_back(timer);
  UpdateSignalsLocked();
  WakeLocked();
  return hwnd ? 1 : id;
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(m_mutex);
  const auto before = m_timers.size();
  std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  UpdateSignalsLocked();
  return m_timers.size() != before;
}

bool ThreadQueue::IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
    return t.hwnd == hwnd && t.id == id && t.proc == proc && proc != nullptr;
  });
}

void ThreadQueue::DiscardWindow(HWND hwnd) {
  SentList doomed;
  {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    for (auto it = m_sent.begin(); it != m_sent.end();) {
      if ((*it)->hwnd == hwnd) {
        doomed.push_back(std::move(*it));
        it = m_sent.erase(it);
      } else {
        ++it;
      }
    }
    UpdateSignalsLocked();
  }
}

void ThreadQueue::Close() {
  SentList doomed;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (auto& s : m_sent) doomed.push_back(std::move(s));
    m_sent.clear();
    m_posted.clear();
    m_timers.clear();
    m_quit = false;
    UpdateSignalsLocked();
  }
}

bool ThreadQueue::LooksHung() {
  std::lock_guard lock(m_mutex);
  if (m_waiting || (m_sent.empty() && m_posted.empty())) return false;
  return LookTime() - m_lastLook > kHungAfter;
}

int ThreadQueue::EventFd() {
  std::lock_guard lock(m_mutex);
  if (m_epoll) return m_epoll.Get();
  UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
  UniqueFd event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  UniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!epoll || !event || !timer) {
    SetLastErrorFromErrno();
    return -1;
  }
  for (int fd : {event.Get(), timer.Get()}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, fd, &ev) != 0) {
      SetLastErrorFromErrno();
      return -1;
    }
  }
  m_epoll = std::move(epoll);
  m_event = std::move(event);
  m_timerFd = std::move(timer);
  m_signalled = false;
  m_armedDue.reset();
  UpdateSignalsLocked();
  return m_epoll.Get();
}

void ThreadQueue::UpdateSignalsLocked() {
  // Resumed with room for a batch, so a held peer is not woken for every message taken.
  if (m_peerWaits && (m_closed || m_posted.size() <= kMaxPosted - kMaxPosted / 4)) {
    m_peerWaits = false;
    WakeHeldPeers();
  }
  if (!m_epoll) return;
  const bool pending = !m_sent.empty() || !m_posted.empty() || m_quit;
  if (pending != m_signalled) {
    std::uint64_t value = 1;
    if (pending) {
      [[maybe_unused]] auto n = write(m_event.Get(), &value, sizeof value);
    } else {
      [[maybe_unused]] auto n = read(m_event.Get(), &value, sizeof value);
    }
    m_signalled = pending;
  }
  const auto next = NextDueLocked();
  if (next == m_armedDue) return;
  std::uint64_t expirations = 0;
  [[maybe_unused]] auto n = read(m_timerFd.Get(), &expirations, sizeof expirations);
  itimerspec due{};
  if (next) {
    // steady_clock is CLOCK_MONOTONIC on Linux; an instant in the past fires at once.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch());
    due.it_value.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    due.it_value.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) due.it_value.tv_nsec = 1;
  }
  timerfd_settime(m_timerFd.Get(), TFD_TIMER_ABSTIME, &due, nullptr);
  m_armedDue = next;
}

}  // namespace platform::ui
