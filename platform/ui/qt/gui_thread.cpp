// Blocking calls on the GUI thread, carried by a message sent to its message-only call window.
#include "platform/ui/qt/internal/gui_thread.h"

#include <exception>
#include <mutex>
#include <random>
#include <unordered_map>

#include "platform/os/last_error.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

constexpr const char* kCallClass = "QemGuiThreadCall";
constexpr UINT kRunCall = WM_USER + 1;

struct Call {
  const std::function<void()>* work;
  std::exception_ptr error;
  bool ran = false;
};

// Calls are found by a random token: lParam of a message that any process of the session may
// send to the call window, so it is looked up, never taken as an address.
struct GuiThread {
  std::mutex mutex;
  DWORD threadId = 0;
  HWND window = nullptr;
  std::unordered_map<LPARAM, Call*> calls;
  std::mt19937_64 tokens{std::random_device{}()};
};

GuiThread& State() {
  static GuiThread state;
  return state;
}

LRESULT CALLBACK CallWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRunCall) return DefWindowProcA(hwnd, message, wParam, lParam);
  Call* call = nullptr;
  {
    GuiThread& state = State();
    std::lock_guard lock(state.mutex);
    const auto it = state.calls.find(lParam);
    if (it == state.calls.end()) return 0;
    call = it->second;
    state.calls.erase(it);  // each call runs once
  }
  try {
    (*call->work)();
  } catch (...) {
    call->error = std::current_exception();
  }
  call->ran = true;
  return 1;
}

}  // namespace

bool BecomeGuiThread() {
  GuiThread& state = State();
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard lock(state.mutex);
    if (state.threadId == self && IsWindow(state.window)) return true;
  }
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CallWindowProc;
    wc.lpszClassName = kCallClass;
    return RegisterClassA(&wc);
  }();
  if (!atom) return false;
  HWND window =
      CreateWindowExA(0, kCallClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) return false;
  std::lock_guard lock(state.mutex);
  state.threadId = self;
  state.window = window;
  return true;
}

bool RunOnGuiThread(const std::function<void()>& work) {
  GuiThread& state = State();
  Call call{&work, nullptr, false};
  LPARAM token = 0;
  HWND window = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (!state.threadId) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return false;
    }
    if (state.threadId == GetCurrentThreadId()) {
      window = nullptr;
    } else {
      window = state.window;
      do {
        token = static_cast<LPARAM>(state.tokens());
      } while (token == 0 || state.calls.count(token));
      state.calls.emplace(token, &call);
    }
  }
  if (!window) {
    work();
    return true;
  }
  SendMessageA(window, kRunCall, 0, token);
  {
    std::lock_guard lock(state.mutex);
    state.calls.erase(token);  // still there when the GUI thread ended before running it
  }
  if (!call.ran) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (call.error) std::rethrow_exception(call.error);
  return true;
}

}  // namespace platform::ui
