// Apartments as the remoting layer sees them: where incoming calls run and how callers wait.
//
// An incoming call is a task for the apartment of the object it is for. A single-threaded
// apartment runs its tasks from its hidden message-only window: one posted message at a time
// stands for the queue, so every message loop of the thread runs them (GetMessageA and
// DispatchMessageA, nested modal loops, an outside loop through QueueEventFd). The
// multithreaded apartment runs its tasks on worker threads.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/automation/internal/apartment_state.h"
#include "platform/os/types.h"
#include "platform/ui/window_poster.h"

namespace platform::automation {

class Channel;
struct PendingCall;

// Work for an apartment. A task destroyed without running answers its caller itself.
class Task {
 public:
  virtual ~Task() = default;
  virtual void Run() noexcept = 0;
};

template <class F>
class FunctionTask final : public Task {
 public:
  explicit FunctionTask(F function) : m_function(std::move(function)) {}
  void Run() noexcept override { m_function(); }

 private:
  F m_function;
};

template <class F>
std::unique_ptr<Task> MakeTask(F function) {
  return std::make_unique<FunctionTask<F>>(std::move(function));
}

class ApartmentContext final {
 public:
  enum class Kind { SingleThreaded, MultiThreaded };

  // The calling thread's apartment, made on first use (a single-threaded one with its window).
  // Null outside any apartment. Throws ComFailure when the window cannot be made.
  static std::shared_ptr<ApartmentContext> Current();
  // The apartment's context while it lives, else null.
  static std::shared_ptr<ApartmentContext> Of(const Apartment& apartment);

  ApartmentContext(Kind kind, std::thread::id owner) : m_kind(kind), m_owner(owner) {}
  ~ApartmentContext();
  ApartmentContext(const ApartmentContext&) = delete;
  ApartmentContext& operator=(const ApartmentContext&) = delete;

  bool SingleThreaded() const { return m_kind == Kind::SingleThreaded; }
  // True on a thread of this apartment.
  bool IsCurrent() const;

  // Queues the task. false once the apartment has ended; the task is then dropped.
  bool Post(std::unique_ptr<Task> task);

  // The apartment ends: queued tasks are dropped (so they answer their callers) and the objects
  // it handed to other processes are released. threadExiting: the thread's window layer is
  // already gone, so the window is left to it.
  void End(bool threadExiting);

  // Runs the next queued task; the window procedure calls it.
  void RunNext();
  // The hidden window of a single-threaded apartment (an HWND).
  void* Window() const { return m_window; }

 private:
  const Kind m_kind;
  const std::thread::id m_owner;
  void* m_window = nullptr;  // HWND of a single-threaded apartment
  WindowPoster m_poster;     // to m_window, from any thread
  std::mutex m_mutex;
  std::deque<std::unique_ptr<Task>> m_tasks;
  bool m_wakePosted = false;
  bool m_ended = false;
};

// CoUninitialize's hook: the apartment has ended.
void EndApartmentRemoting(const Apartment& apartment) noexcept;

// Readies a call for waiting on this thread (before its request is sent).
void PrepareWait(PendingCall& call);
// Waits for the call's answer from channel. A thread of a single-threaded apartment dispatches
// its messages meanwhile, so calls into it (callbacks) run, and reads the channel itself when no
// other thread does; a WM_QUIT it meets is posted again afterwards.
void AwaitCall(PendingCall& call, Channel& channel);
// Lets the thread's messages run for up to limit (single-threaded apartments), else sleeps.
void PumpFor(std::chrono::milliseconds limit);

}  // namespace platform::automation
