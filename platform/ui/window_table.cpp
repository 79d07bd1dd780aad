// The process's window and queue tables, and the clean-up when a thread ends.
#include "platform/ui/internal/window_table.h"

#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/session_registry.h"
#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"

namespace platform::ui {
namespace {

// Owns the thread's queue; when the thread ends, its windows go without messages (their
// procedures may belong to objects already destroyed) and waiting senders get 0.
class QueueHolder final {
 public:
  ~QueueHolder() {
    if (!queue) return;
    queue->Close();
    ProcessState& state = ProcessState::Get();
    for (const auto& window : state.WindowsOf(queue->ThreadId())) ForgetWindow(window);
    std::lock_guard lock(state.mutex);
    state.queues.erase(queue->ThreadId());
  }
  std::shared_ptr<ThreadQueue> queue;
};

thread_local QueueHolder t_holder;

// The window of this thread that it last called, with its procedure: most messages a thread
// dispatches go to the window before, and the table's change count says whether the
// procedure is still the one to call. Plain data, so it outlives every other thread-exit step.
struct LastCalled {
  DWORD handle = 0;
  std::uint64_t changes = 0;
  WNDPROC proc = nullptr;
};
thread_local LastCalled t_lastCalled;

}  // namespace

ProcessState& ProcessState::Get() {
  static ProcessState* state = new ProcessState;  // never destroyed: threads outlive statics
  return *state;
}

std::shared_ptr<WindowObject> ProcessState::FindWindow(DWORD handle) {
  std::lock_guard lock(mutex);
  auto it = windows.find(handle);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<ThreadQueue> ProcessState::FindQueue(DWORD threadId) {
  std::lock_guard lock(mutex);
  auto it = queues.find(threadId);
  return it == queues.end() ? nullptr : it->second.lock();
}

std::vector<std::shared_ptr<WindowObject>> ProcessState::WindowsOf(DWORD threadId) {
  std::lock_guard lock(mutex);
  std::vector<std::shared_ptr<WindowObject>> result;
  for (const auto& [handle, window] : windows)
    if (threadId == 0 || window->threadId == threadId) result.push_back(window);
  return result;
}

const std::shared_ptr<ThreadQueue>& CurrentQueue() {
  if (!t_holder.queue) {
    auto queue = std::make_shared<ThreadQueue>(CurrentThreadId());
    ProcessState& state = ProcessState::Get();
    std::lock_guard lock(state.mutex);
    state.queues[queue->ThreadId()] = queue;
    t_holder.queue = std::move(queue);
  }
  return t_holder.queue;
}

void ForgetWindow(const std::shared_ptr<WindowObject>& window) {
  ProcessState& state = ProcessState::Get();
  {
    std::lock_guard lock(state.mutex);
    if (state.windows.erase(window->handle) == 0) return;
    state.ChangedLocked();
    --window->windowClass->windows;
  }
  if (auto queue = window->queue.lock()) queue->DiscardWindow(ToHwnd(window->handle));
  if (SessionRegistry* registry = SessionRegistry::Get()) registry->Remove(window->handle);
}

LRESULT CallOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& valid) {
  valid = false;
  const auto handle = HandleOf(hwnd);
  if (!handle) return 0;
  ProcessState& state = ProcessState::Get();
  WNDPROC proc = nullptr;
  LastCalled& last = t_lastCalled;
  if (last.handle == *handle && last.changes == state.changes.load(std::memory_order_acquire)) {
    proc = last.proc;
  } else {
    std::lock_guard lock(state.mutex);
    auto it = state.windows.find(*handle);
    if (it == state.windows.end() || it->second->threadId != CurrentThreadId()) return 0;
    proc = it->second->proc;
    last = {*handle, state.changes.load(std::memory_order_relaxed), proc};
  }
  valid = true;
  if (!proc) return 0;
  try {
    return proc(hwnd, message, wParam, lParam);
  } catch (...) {
    return platform::Caught(__func__, 0);  // an exception must not unwind through the message loop
  }
}

std::string FoldCase(std::string_view text) { return LowerAsciiText(text); }

bool SameText(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

}  // namespace platform::ui
