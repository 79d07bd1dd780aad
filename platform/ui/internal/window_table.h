// The process's own classes, windows and thread queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/internal/thread_queue.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

struct WindowClass {
  std::string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  int windows = 0;  // live windows of the class
};

struct WindowObject {
  DWORD handle = 0;
  DWORD threadId = 0;
  std::weak_ptr<ThreadQueue> queue;
  std::shared_ptr<WindowClass> windowClass;
  DWORD parent = 0;    // parent or owner; 0 for top-level and message-only windows
  bool child = false;  // WS_CHILD at creation: not top-level
  bool messageOnly = false;
  bool TopLevel() const { return !child && !messageOnly; }
  // The fields below change under ProcessState::mutex.
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  LONG_PTR style = 0;
  LONG_PTR exStyle = 0;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::string title;
  bool destroying = false;
};

class ProcessState final {
 public:
  static ProcessState& Get();

  std::shared_ptr<WindowObject> FindWindow(DWORD handle);
  std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
  // The windows of one thread, or of the whole process (threadId 0).
  std::vector<std::shared_ptr<WindowObject>> WindowsOf(DWORD threadId);

  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<WindowObject>> windows;
  // Counted up under mutex whenever a window comes or goes or its procedure changes, so a
  // look-up remembered with the count stays good while the count does.
  std::atomic<std::uint64_t> changes{0};
  void ChangedLocked() { changes.fetch_add(1, std::memory_order_release); }
  std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;  // by folded name
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

// The calling thread's queue, made on first use; the reference lasts as long as the thread.
const std::shared_ptr<ThreadQueue>& CurrentQueue();

// Removes a window from the process and the session (no messages); its queued messages go.
void ForgetWindow(const std::shared_ptr<WindowObject>& window);

// The procedure's result for a window of the calling thread; valid false when hwnd is not one.
LRESULT CallOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& valid);

// ASCII case folding for class names and titles.
std::string FoldCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// HWND <-> the session's 32-bit handle; nullopt for values that cannot be window handles.
inline std::optional<DWORD> HandleOf(HWND hwnd) {
  const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
  if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<DWORD>(value);
}
inline HWND ToHwnd(DWORD handle) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

}  // namespace platform::ui
