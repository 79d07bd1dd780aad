// Apartment contexts: the hidden window of single-threaded apartments, the multithreaded
// apartment's workers, and the wait of a caller that keeps dispatching.
#include "platform/automation/internal/apartment_context.h"

#include <poll.h>

#include <condition_variable>
#include <map>
#include <optional>

#include "platform/automation/internal/channel.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/link.h"
#include "platform/automation/internal/pending_call.h"
#include "platform/automation/internal/socket_io.h"
#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/wait_set.h"
#include "platform/ui/window.h"

namespace platform::automation {
namespace {

constexpr const char* kWindowClass = "QemComApartment";
constexpr UINT kRunTask = WM_USER + 0x51;  // of our own window class
// Idle workers of the multithreaded apartment end after this.
constexpr auto kWorkerIdle = std::chrono::seconds(30);

LRESULT CALLBACK ApartmentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ApartmentWindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

struct Contexts {
  std::mutex mutex;
  std::map<std::thread::id, std::weak_ptr<ApartmentContext>> singleThreaded;
  std::shared_ptr<ApartmentContext> multiThreaded;
};

// Keys of a pumping thread's own descriptors in its wait set.
constexpr std::uint64_t kAnswerKey = 1;
constexpr std::uint64_t kQueueKey = 2;

}  // namespace

// What a thread of a single-threaded apartment waits for its answers with, made on first use
// and kept as long as the thread: the eventfd it is woken through when another thread reads
// its answer, its queue descriptor, and its wait set (both, and every connection, so the
// answer is read here without a hand-over from the socket thread; null when it cannot be
// made). One thread-local, looked up once per call (PrepareWait leaves it in the call).
struct PumpThread {
  UniqueFd wake{MakeEventFd()};
  int queue = -1;  // asked for until there is one; it lives as long as the thread
  bool setMade = false;
  std::unique_ptr<platform::ui::WaitSet> set;

  int QueueFd() {
    if (queue < 0) queue = platform::QueueEventFd();
    return queue;
  }
  platform::ui::WaitSet* Set(int answer) {
    if (!setMade) {
      setMade = true;
      set = platform::ui::WaitSet::Make();
      const int fd = QueueFd();
      if (set && (!set->AddOwn(answer, kAnswerKey) || (fd >= 0 && !set->AddOwn(fd, kQueueKey))))
        set.reset();
    }
    return set.get();
  }
};

namespace {

PumpThread& ThisPumpThread() {
  thread_local PumpThread pump;
  return pump;
}

Contexts& TheContexts() {
  static Contexts* contexts = new Contexts;  // never destroyed: threads may end late
  return *contexts;
}

// A thread's single-threaded apartment context; ended with the thread if CoUninitialize was
// never called.
struct ThreadContext {
  std::shared_ptr<ApartmentContext> context;
  ~ThreadContext() {
    if (context) context->End(true);
  }
};
thread_local ThreadContext t_context;

LRESULT CALLBACK ApartmentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask) {
    // The window runs on its apartment's thread: the thread's context, while it has not ended
    // (its window's, which an ended one clears), without a look-up of the window.
    const auto& context = t_context.context;
    if (context && context->Window() == hwnd) context->RunNext();
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}


// Workers of the multithreaded apartment: as many as there are tasks waiting at once (a
// task that calls out and waits for a callback needs another worker for it).
class Workers final {
 public:
  static Workers& Get() {
    static Workers* workers = new Workers;  // never destroyed: detached workers use it
    return *workers;
  }

  bool Post(std::unique_ptr<Task> task) {
    std::unique_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_idle > m_tasks.size() - 1) {
      m_wake.notify_one();
      return true;
    }
    try {
      std::thread([this] { Work(); }).detach();
    } catch (...) {
      platform::NoteCaught(__func__);
      // No new thread: a busy worker takes the task when it is done.
    }
    return true;
  }

 private:
  void Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_tasks.empty()) {
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, kWorkerIdle, [&] { return !m_tasks.empty(); });
        --m_idle;
        if (!woken) return;
      }
      std::unique_ptr<Task> task = std::move(m_tasks.front());
      m_tasks.pop_front();
      lock.unlock();
      task->Run();
      task.reset();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::unique_ptr<Task>> m_tasks;
  std::size_t m_idle = 0;
};

// Dispatches the thread's messages until none is left or the call has finished.
void DispatchMessages(PendingCall* call, bool& quit, int& quitCode) {
  MSG message{};
  for (;;) {
    if (call && call->Finished()) return;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
    if (message.message == WM_QUIT) {
      // Meant for the loop the caller returns to: posted again once the wait is over.
      quit = true;
      quitCode = static_cast<int>(message.wParam);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool InSingleThreadedApartment() {
  return CurrentApartment().kind == Apartment::Kind::SingleThreaded;
}

}  // namespace

std::shared_ptr<ApartmentContext> ApartmentContext::Current() {
  const Apartment apartment = CurrentApartment();
  if (apartment.kind == Apartment::Kind::None) return nullptr;
  Contexts& contexts = TheContexts();
  if (apartment.kind == Apartment::Kind::MultiThreaded) {
    std::lock_guard lock(contexts.mutex);
    if (!contexts.multiThreaded)
      contexts.multiThreaded =
          std::make_shared<ApartmentContext>(Kind::MultiThreaded, std::thread::id{});
    return contexts.multiThreaded;
  }
  if (t_context.context) return t_context.context;
  if (!RegisterWindowClass()) throw ComFailure{HRESULT_FROM_WIN32(GetLastError())};
  auto context =
      std::make_shared<ApartmentContext>(Kind::SingleThreaded, std::this_thread::get_id());
  HWND window =
      CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) throw ComFailure{HRESULT_FROM_WIN32(GetLastError())};
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context.get()));
  context->m_window = window;
  context->m_poster = WindowPoster::ForOwnWindow(window);
  {
    std::lock_guard lock(contexts.mutex);
    contexts.singleThreaded[context->m_owner] = context;
  }
  t_context.context = context;
  return context;
}

std::shared_ptr<ApartmentContext> ApartmentContext::Of(const Apartment& apartment) {
  Contexts& contexts = TheContexts();
  std::lock_guard lock(contexts.mutex);
  if (apartment.kind == Apartment::Kind::MultiThreaded) return contexts.multiThreaded;
  if (apartment.kind != Apartment::Kind::SingleThreaded) return nullptr;
  const auto found = contexts.singleThreaded.find(apartment.owner);
  return found == contexts.singleThreaded.end() ? nullptr : found->second.lock();
}

ApartmentContext::~ApartmentContext() = default;

bool ApartmentContext::IsCurrent() const {
  if (m_kind == Kind::SingleThreaded) return std::this_thread::get_id() == m_owner;
  // The socket thread would count as a member of the multithreaded apartment, but code it ran
  // that calls out would wait for answers only it can read.
  return CurrentApartment().kind == Apartment::Kind::MultiThreaded && !Link::OnSocketThread();
}

bool ApartmentContext::Post(std::unique_ptr<Task> task) {
  std::unique_lock lock(m_mutex);
  if (m_ended) {
    lock.unlock();
    task.reset();  // answers its caller outside the lock
    return false;
  }
  if (m_kind == Kind::MultiThreaded) {
    lock.unlock();
    return Workers::Get().Post(std::move(task));
  }
  m_tasks.push_back(std::move(task));
  if (m_wakePosted) return true;
  m_wakePosted = true;
  lock.unlock();
  // One message stands for the whole queue, so a busy apartment never fills its thread's queue.
  // Posted as PostMessageA would, without looking the window up each time.
  if (!m_poster.Post(kRunTask, 0, 0)) {
    lock.lock();
    m_wakePosted = false;  // the next Post tries again
  }
  return true;
}

void ApartmentContext::RunNext() {
  std::unique_ptr<Task> task;
  bool more = false;
  {
    std::lock_guard lock(m_mutex);
    m_wakePosted = false;
    if (m_tasks.empty()) return;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
    more = !m_tasks.empty();
    m_wakePosted = more;
  }
  // Posted before the task runs: a modal loop inside it then runs the next task too.
  if (more && !m_poster.Post(kRunTask, 0, 0)) {
    std::lock_guard lock(m_mutex);
    m_wakePosted = false;
  }
  task->Run();
}

void ApartmentContext::End(bool threadExiting) {
  std::deque<std::unique_ptr<Task>> dropped;
  {
    std::lock_guard lock(m_mutex);
    if (m_ended) return;
    m_ended = true;
    dropped.swap(m_tasks);
  }
  dropped.clear();  // each answers RPC_E_DISCONNECTED
  try {
    for (const auto& channel : Link::Get().Channels()) channel->DisconnectApartment(this);
  } catch (...) {
    platform::NoteCaught(__func__);
    // out of memory: the stubs are released with their connections
  }
  Contexts& contexts = TheContexts();
  {
    std::lock_guard lock(contexts.mutex);
    if (m_kind == Kind::SingleThreaded)
      contexts.singleThreaded.erase(m_owner);
    else if (contexts.multiThreaded.get() == this)
      contexts.multiThreaded.reset();
  }
  if (m_kind == Kind::SingleThreaded && m_window && !threadExiting) {
    SetWindowLongPtrA(static_cast<HWND>(m_window), GWLP_USERDATA, 0);
    DestroyWindow(static_cast<HWND>(m_window));
  }
}

void EndApartmentRemoting(const Apartment& apartment) noexcept {
  std::shared_ptr<ApartmentContext> context;
  if (apartment.kind == Apartment::Kind::SingleThreaded) {
    context = std::move(t_context.context);
  } else if (apartment.kind == Apartment::Kind::MultiThreaded) {
    Contexts& contexts = TheContexts();
    std::lock_guard lock(contexts.mutex);
    context = contexts.multiThreaded;
  }
  if (context) context->End(false);
}

void PrepareWait(PendingCall& call) {
  if (InSingleThreadedApartment()) {
    PumpThread& pump = ThisPumpThread();
    call.pump = &pump;
    call.wakeFd = pump.wake.Get();
    call.waiter = std::this_thread::get_id();
  }
}

void AwaitCall(PendingCall& call, Channel& channel) {
  // PrepareWait, on this thread, gave a wake descriptor only to a single-threaded apartment.
  if (call.wakeFd < 0) {
    const platform::ui::UnwatchedWait unwatched;
    std::unique_lock lock(call.mutex);
    call.changed.wait(lock, [&] { return call.Finished(); });
    return;
  }
  PumpThread& pump = *call.pump;  // this thread's, from PrepareWait
  const int queue = pump.QueueFd();
  platform::ui::WaitSet* set = pump.Set(call.wakeFd);
  bool quit = false;
  int quitCode = 0;
  // A thread of an outside event loop repaints its windows while it waits (message_loop.h).
  const bool repaints = platform::HasWaitingRepaint();
  const auto interval = std::chrono::milliseconds(platform::kWaitingRepaintIntervalMs);
  for (;;) {
    if (call.Finished()) break;
    bool answered = false;
    bool messages = false;
    if (set) {
      std::optional<std::chrono::steady_clock::time_point> until;
      if (repaints) until = std::chrono::steady_clock::now() + interval;
      for (const std::uint64_t key : set->Wait(until)) {
        answered |= key == kAnswerKey;
        messages |= key == kQueueKey;
      }
      set->Serve();
    } else {
      const platform::ui::UnwatchedWait unwatched;
      pollfd fds[2] = {{call.wakeFd, POLLIN, 0}, {queue, POLLIN, 0}};
      const int ready = poll(fds, 2, repaints ? static_cast<int>(interval.count()) : -1);
      if (ready < 0) continue;
      answered = fds[0].revents != 0;
      messages = fds[1].revents != 0;
    }
    if (answered) DrainEventFd(call.wakeFd);
    if (queue >= 0 && messages) DispatchMessages(&call, quit, quitCode);
    if (repaints && !call.Finished()) platform::RunWaitingRepaint();
  }
  if (quit) PostQuitMessage(quitCode);
}

void PumpFor(std::chrono::milliseconds limit) {
  if (!InSingleThreadedApartment()) {
    std::this_thread::sleep_for(limit);
    return;
  }
  const int queue = platform::QueueEventFd();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{queue, POLLIN, 0};
    const platform::ui::UnwatchedWait unwatched;
    const int ready = poll(&fd, queue >= 0 ? 1 : 0, static_cast<int>(left.count()));
    if (ready > 0) DispatchMessages(nullptr, quit, quitCode);
  }
  if (quit) PostQuitMessage(quitCode);
}

}  // namespace platform::automation
